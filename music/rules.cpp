/*
 * Switches playback rules on for a module according to its format and the program that wrote it.
 * The table ties a boolean field of PlaybackRules to a set of formats and a set of writers, both
 * bit masks. playbackRules walks the table and sets the fields whose two sets both contain the
 * module. The replay code then tests those fields instead of asking for the format, so a change of
 * behaviour for a whole format or a single writer is made in the table.
 */
#include "music/rules.h"

namespace {
// Short names for single-format masks, so that a table entry can join them: `xm | it` matches a
// module of either format.
constexpr FormatSet xm = formatBit(ModuleFormat::xm), mod = formatBit(ModuleFormat::mod), s3m = formatBit(ModuleFormat::s3m),
                    it = formatBit(ModuleFormat::it);
// ModPlug Tracker played XM files its own way (the peers play its files so),
// and wrote them with FastTracker 2's name; MadTracker counted arpeggio up.
constexpr WriterSet notModPlug = anyWriter & ~writerBit(Writer::modPlug);
// Built by removing writers from a wider set, so a writer added to anyWriter later is included
// here unless it is removed as well.
constexpr WriterSet notModPlugNorOpenMpt = notModPlug & ~writerBit(Writer::openMpt);
// Used for arpeggioCountsDown: an XM by one of these two writers leaves that rule off, and
// arpeggio then takes its phase from tick % 3, counting up.
constexpr WriterSet notModPlugNorMadTracker = notModPlug & ~writerBit(Writer::madTracker);
// ProTracker's own quirks (its period limits, its tempo a tick late, ...)
// bind only the files ProTracker wrote: the peers play the others without.
constexpr WriterSet protracker = writerBit(Writer::protracker);
// The complement of the set above. A rule with this set and one with `protracker` can never both
// hold for the same module.
constexpr WriterSet notProtracker = anyWriter & ~protracker;
// The S3Ms Impulse Tracker wrote, and every IT (the other later trackers'
// S3Ms are played with Scream Tracker 3's periods).
constexpr WriterSet impulseTrackerPitch = writerBit(Writer::impulseTracker) | writerBit(Writer::otherIt);
} // namespace

// The field name is used twice, as a pointer to member that playbackRules writes through and as
// text by the # operator. The two cannot drift apart when a field is renamed. The macro is
// undefined again after the table.
#define RULE(field, formats, writers) {&PlaybackRules::field, #field, formats, writers}

// Entries are independent: a match sets its own field to true and none sets one to false, so their
// order does not matter. The two masks are tested separately, which means that one entry cannot
// say "XM from one writer or MOD from another"; that takes two entries for the same field, and
// either one switches it on. A new field in PlaybackRules needs an entry here, or this table will
// never turn it on.
const PlaybackRule playbackRuleTable[] = {
    RULE(loopRowCarriesOver, xm, anyWriter),
    RULE(retriggerZeroOnRowTick, xm, anyWriter),
    RULE(separateFineVolumeMemories, xm, anyWriter),
    RULE(globalVolumeAtOnce, xm | it, anyWriter),
    RULE(keyOffZeroesVolume, xm, anyWriter),
    RULE(noteDelayPerRowRepeat, xm | it, anyWriter),
    RULE(noteDelayKeepsInstrumentState, xm | s3m, anyWriter),
    RULE(keyOffOnItsTick, xm, anyWriter),
    RULE(noteDelayStepsEnvelopesAtOnce, xm, anyWriter),
    RULE(noteDelayZeroPlaysAtOnce, xm, anyWriter),
    RULE(tremorAfterRowTick, xm, anyWriter),
    RULE(tremorSilenceStays, xm, anyWriter),
    RULE(tremorPhaseByPhase, xm, anyWriter),
    RULE(offsetBeyondEndPlaysNothing, xm, anyWriter),
    RULE(glissando, xm, anyWriter),
    RULE(finetuneForTheRowsNote, xm, anyWriter),
    RULE(speedZeroIgnored, xm, anyWriter),
    RULE(envelopePositionReachesItsPoint, xm, anyWriter),
    RULE(keyOffKeepsInstrument, xm, anyWriter),
    RULE(offsetOnlyWithItsNote, xm, anyWriter),
    RULE(instrumentWithoutNoteWaits, xm, anyWriter),
    RULE(noteAboveRangePlaysNothing, xm, anyWriter),
    RULE(keyOffBeforeInstrument, xm, anyWriter),
    RULE(tremoloRampFollowsVibrato, xm, anyWriter),
    RULE(tremoloHoldsOnRowTick, xm, anyWriter),
    RULE(tonePortaKeepsDirection, xm, anyWriter),
    RULE(panSustainHoldsForGood, xm, anyWriter),
    RULE(waitingInstrumentGivesSamplesOnly, xm, anyWriter),
    RULE(finetuneInSixteenths, xm, notModPlugNorOpenMpt),
    RULE(arpeggioCountsDown, xm, notModPlugNorMadTracker),
    RULE(arpeggioFromTheNoteBelow, xm, anyWriter),
    RULE(noteDelayLetsVolumeThrough, xm | it, anyWriter),
    RULE(noteDelayRetunesItsNote, xm, anyWriter),
    RULE(finetuneComesWithTheNote, xm, anyWriter),
    RULE(volumeColumnSlidesAfterRowTick, xm | it, anyWriter),
    RULE(linearVoiceVolume, xm | mod | s3m | it, anyWriter),
    RULE(volumeColumnPortaSlides, xm, anyWriter),
    RULE(tonePortaTargetFromItsNote, xm, anyWriter),
    RULE(linearSlideUpToPeriodOne, xm, anyWriter),
    RULE(ft2AmigaPeriods, xm, anyWriter),
    RULE(wholeTickFrames, xm | mod | s3m | it, anyWriter),
    RULE(voiceFrequencyFraction, xm | mod | s3m, anyWriter & ~impulseTrackerPitch), // Impulse Tracker's S3Ms: whole Hz
    RULE(onePointEnvelopes, xm, anyWriter),
    RULE(offsetWithoutNoteOnlyRemembered, mod, notProtracker),
    RULE(breakAfterDelayOneRowFurther, mod, anyWriter),
    RULE(tonePortaTargetUntilReached, mod | it, anyWriter),
    RULE(sampleOffsetAccumulates, mod, protracker),
    RULE(instrumentSwapsPlayingSample, mod, anyWriter),
    RULE(amigaPeriodLimits, mod, protracker),
    RULE(finetunedPeriodLimits, mod, protracker),
    RULE(tempoFromNextTick, mod, protracker),
    RULE(channelFinetune, mod, anyWriter),
    RULE(amigaPeriodTable, mod, anyWriter),
    RULE(amigaTunedPeriods, mod, anyWriter),
    RULE(vibratoDownFirst, mod, anyWriter),
    RULE(headerTempo, mod, writerBit(Writer::soundtracker)),
    RULE(speedFromLowNibble, mod, writerBit(Writer::soundtracker)),
    RULE(speedCappedAt31, mod, writerBit(Writer::startrekker)),
    RULE(patternDelayRepeatsFineSlides, mod, anyWriter),
    RULE(keyOffZeroDropsNote, xm, anyWriter),
    RULE(keyOffLeavesVolume, it, anyWriter),
    RULE(impulseEnvelopes, it, anyWriter),
    RULE(sampleSustainLoops, it, anyWriter),
    RULE(impulsePanning, it, anyWriter),
    RULE(tonePortaStartsACutNote, it, anyWriter),
    RULE(patternLoopWinsOverBreak, it, anyWriter),
    RULE(loopStartsAfterADoneLoop, it, anyWriter),
    RULE(sharedEffectMemory, s3m, anyWriter),
    RULE(volumeSlideFineForms, s3m | it, anyWriter),
    RULE(pitchSlideFineForms, s3m | it, anyWriter),
    RULE(volumeSlidesOnRowTick, s3m, writerBit(Writer::screamTracker300)),
    RULE(pitchTopStopsNote, s3m, anyWriter),
    RULE(firstPatternDelayWins, s3m | it, anyWriter),
    RULE(offsetKeptForLaterNotes, s3m, anyWriter),
    RULE(noteCutStopsNote, s3m, anyWriter),
    RULE(patternDelayRepeatsRowSlides, s3m, anyWriter),
    RULE(retriggerCountsOn, s3m | it, anyWriter),
    RULE(tremoloHalfDepthOnEveryTick, s3m | it, anyWriter),
    RULE(c4SpeedPeriodsEqualTempered, s3m | it, impulseTrackerPitch),
    RULE(exactNoteFrequencies, s3m | it, impulseTrackerPitch),
    RULE(patternLoopShared, s3m, anyWriter),
    RULE(patternDelayZeroCounts, it, anyWriter),
    RULE(globalVolumeOf128, it, anyWriter),
    RULE(volumeColumnSlideMemory, it, anyWriter),
    RULE(pitchSlidesShareMemory, it, anyWriter),
    RULE(stereoSamples, s3m | it, anyWriter),
    RULE(monoKeepsGivenPans, s3m, anyWriter),
    RULE(retriggerNeedsASoundingNote, it, anyWriter),
    RULE(vibratoOnEveryTickFiner, it, anyWriter),
    RULE(resonantFilter, it, anyWriter),
    RULE(instrumentRestartsACutNote, it, anyWriter),
    RULE(newNoteActions, it, anyWriter),
    RULE(unmappedNoteIgnored, it, anyWriter),
    RULE(impulseSampleOffset, it, anyWriter),
    RULE(tempoSlides, it, anyWriter),
    RULE(surroundInverted, it, anyWriter),
    RULE(noteDelayZeroIsOne, it, anyWriter),
    RULE(tonePortaTakesNewSample, it, anyWriter),
    RULE(instrumentAloneTakesItsSample, it, anyWriter),
    RULE(missingInstrumentIgnored, it, anyWriter),
    RULE(instrumentChangeReplaysNote, it, anyWriter),
    RULE(panbrello, it, anyWriter),
    RULE(impulseVibratoWave, it, anyWriter),
    RULE(panSlideOf64Steps, it, anyWriter),
    RULE(tremorOfItsLengths, it, anyWriter),
};
#undef RULE

// Worked out from the array itself, so adding or removing an entry needs no change here.
const int playbackRuleCount = int(sizeof playbackRuleTable / sizeof playbackRuleTable[0]);

PlaybackRules playbackRules(RuleSet set, ModuleFormat format, Writer writer) {
    // The table only turns fields on, so a field without a matching entry keeps the value its
    // declaration gives it.
    PlaybackRules rules;
    rules.set = set;
    // The intro set takes nothing from the table, whatever the format and writer are. The set is
    // stored before this return, so the result still tells which one was asked for.
    if (set == RuleSet::intro) return rules;
    // For a MOD by ProTracker the format bit matches both amigaPeriodLimits and
    // offsetWithoutNoteOnlyRemembered, but the writer bit is only in the first one's set, so the
    // first is switched on and the second is not. Both tests must be nonzero.
    for (const PlaybackRule& r : playbackRuleTable)
        if ((r.formats & formatBit(format)) && (r.writers & writerBit(writer))) rules.*r.rule = true;
    return rules;
}

// A value other than `tracker` gives "intro". The result points to a string literal, so the caller
// must not free it.
const char* ruleSetName(RuleSet set) { return set == RuleSet::tracker ? "tracker" : "intro"; }
