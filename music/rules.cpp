/*
 * Builds the switch record for a song by starting from the all-false defaults and turning on those
 * of its format. The two format blocks share no switch, so neither depends on the other having
 * run. The record is returned by value and nothing is kept between calls.
 */
#include "music/rules.h"

PlaybackRules playbackRules(RuleSet set, ModuleFormat format) {
    PlaybackRules rules;
    rules.set = set;
    // The set is stored before this return, so the record still names its rule set; the format
    // makes no difference here.
    if (set == RuleSet::intro) return rules;
    if (format == ModuleFormat::xm) {
        rules.loopRowCarriesOver = true;
        rules.retriggerZeroOnRowTick = true;
        rules.separateFineVolumeMemories = true;
        rules.globalVolumeAtOnce = true;
        rules.keyOffZeroesVolume = true;
        rules.noteDelayPerRowRepeat = true;
        rules.noteDelayKeepsInstrumentState = true;
        rules.keyOffOnItsTick = true;
        rules.keyOffBeforeInstrument = true;
        rules.noteDelayZeroPlaysAtOnce = true;
        rules.tremorAfterRowTick = true;
        rules.tremorSilenceStays = true;
        rules.offsetBeyondEndPlaysNothing = true;
        rules.glissando = true;
        rules.finetuneForTheRowsNote = true;
        rules.speedZeroIgnored = true;
        rules.envelopePositionReachesItsPoint = true;
        rules.keyOffKeepsInstrument = true;
        rules.noteDelayStepsEnvelopesAtOnce = true;
        rules.offsetOnlyWithItsNote = true;
        rules.instrumentWithoutNoteWaits = true;
        rules.noteAboveRangePlaysNothing = true;
        rules.volumeColumnSlidesAfterRowTick = true;
        rules.tremoloRampFollowsVibrato = true;
        rules.tremoloHoldsOnRowTick = true;
        rules.tonePortaKeepsDirection = true;
        rules.panSustainHoldsForGood = true;
        rules.waitingInstrumentGivesSamplesOnly = true;
        rules.finetuneInSixteenths = true;
        rules.arpeggioCountsDown = true;
        rules.arpeggioFromTheNoteBelow = true;
        rules.noteDelayLetsVolumeThrough = true;
        rules.noteDelayRetunesItsNote = true;
        rules.finetuneComesWithTheNote = true;
    }
    // A switch named only in the block above stays false for these songs: without
    // noteDelayPerRowRepeat, for example, a note delay is compared with the running tick count.
    if (format == ModuleFormat::mod) {
        rules.breakAfterDelayOneRowFurther = true;
        rules.tonePortaTargetUntilReached = true;
        rules.sampleOffsetAccumulates = true;
        rules.instrumentSwapsPlayingSample = true;
        rules.amigaPeriodLimits = true;
        rules.tempoFromNextTick = true;
        rules.channelFinetune = true;
        rules.amigaPeriodTable = true;
    }
    return rules;
}

// Any value other than tracker gives "intro". Both are string literals, so the caller must not
// free the pointer.
const char* ruleSetName(RuleSet set) { return set == RuleSet::tracker ? "tracker" : "intro"; }
