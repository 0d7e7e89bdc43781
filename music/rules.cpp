#include "music/rules.h"

PlaybackRules playbackRules(RuleSet set, ModuleFormat format) {
    PlaybackRules rules;
    rules.set = set;
    if (set == RuleSet::intro) return rules;
    (void)format;
    return rules;
}

const char* ruleSetName(RuleSet set) { return set == RuleSet::tracker ? "tracker" : "intro"; }
