// A program's command-line options as one table, read both by the parser
// and by the --help text, so that each option is named once: its name, an
// alias, the name of its value (none for a switch), its help and what it
// does to the program's settings.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

template <typename Settings> struct OptionRow {
    const char* name;  // "--seconds"
    const char* alias; // "-q", or null
    const char* value; // the value's name in --help ("N", "FILE"), or null for a switch
    const char* help;  // its lines in --help, '\n' between them; null for an option of the program's own use
    // Takes the value (null for a switch) into the settings: empty, or what
    // is wrong with it.
    std::string (*take)(Settings& settings, const char* value);
};

// The last two rows of every program's table: -h/--help and --version set
// the settings' `help` or `version` (the reading stops there; the program
// prints its help, or versionLine, and ends with status 0).
template <typename Settings> constexpr OptionRow<Settings> helpRow() {
    return {"--help", "-h", nullptr, "this text", [](Settings& s, const char*) { return s.help = true, std::string(); }};
}
template <typename Settings> constexpr OptionRow<Settings> versionRow() {
    return {"--version", nullptr, nullptr, "the version", [](Settings& s, const char*) { return s.version = true, std::string(); }};
}
// What --version prints: "PROGRAM VERSION".
inline void printVersionLine(const char* program) { std::printf("%s %s\n", program, ESCAPEMENT_VERSION); }
// Bad usage, as every program says it: "PROGRAM: MESSAGE (see --help)" on
// standard error; returns the bad-usage status, 2.
inline int usageError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program, message.c_str());
    return 2;
}

// The row `argument` names, or null.
template <typename Settings, size_t count>
const OptionRow<Settings>* findOption(const OptionRow<Settings> (&table)[count], const char* argument) {
    for (const OptionRow<Settings>& row : table)
        if (!std::strcmp(argument, row.name) || (row.alias && !std::strcmp(argument, row.alias))) return &row;
    return nullptr;
}

// What stopped the reading of a command line.
enum class OptionProblem { none, unknown, missingValue, unwantedValue, badValue, stopped };
struct OptionsRead {
    OptionProblem problem = OptionProblem::none;
    std::string name;  // the option, as given before any '='
    std::string wrong; // badValue: what the option's row said is wrong
};

// Reads the command line against the table into `settings`: an option's
// value is the next argument, or what follows '=' in --name=value; every
// other argument (one that does not start with '-', a lone "-", any after
// "--") goes to `operand`, which may stop the reading by returning false.
// Stops too at the first problem, or once `done(settings)` says so after
// an option (as --help does).
template <typename Settings, size_t count, typename Operand, typename Done>
OptionsRead readOptions(int argc, char** argv, const OptionRow<Settings> (&table)[count], Settings& settings,
                        Operand operand, Done done) {
    OptionsRead read;
    bool operandsOnly = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (operandsOnly || a[0] != '-' || !a[1]) {
            if (!operand(a)) return read.problem = OptionProblem::stopped, read.name = a, read;
            continue;
        }
        if (!std::strcmp(a, "--")) {
            operandsOnly = true;
            continue;
        }
        const char* equals = std::strncmp(a, "--", 2) ? nullptr : std::strchr(a, '=');
        read.name = equals ? std::string(a, equals) : std::string(a);
        const OptionRow<Settings>* row = findOption(table, read.name.c_str());
        if (!row) return read.problem = OptionProblem::unknown, read;
        if (equals && !row->value) return read.problem = OptionProblem::unwantedValue, read;
        if (row->value && !equals && i + 1 >= argc) return read.problem = OptionProblem::missingValue, read;
        read.wrong = row->take(settings, row->value ? (equals ? equals + 1 : argv[++i]) : nullptr);
        if (!read.wrong.empty()) return read.problem = OptionProblem::badValue, read;
        if (done(settings)) break;
    }
    read.name.clear();
    return read;
}

// The options' part of --help: one option a line (its alias first), its
// help from column 22 (the help's further lines there too).
template <typename Settings, size_t count> std::string optionsHelp(const OptionRow<Settings> (&table)[count]) {
    constexpr size_t column = 22;
    std::string text;
    for (const OptionRow<Settings>& row : table) {
        if (!row.help) continue;
        std::string line = std::string("  ") + (row.alias ? std::string(row.alias) + ", " : "") + row.name;
        if (row.value) line += std::string(" ") + row.value;
        line += std::string(line.size() < column ? column - line.size() : 1, ' ');
        for (const char* c = row.help; *c; c++) {
            line += *c;
            if (*c == '\n') line += std::string(column, ' ');
        }
        text += line + "\n";
    }
    return text;
}
