// A program's command-line options as one table, read both by the parser
// and by the --help text, so that each option is named once: its name, an
// alias, the name of its value (none for a switch), its help and what it
// does to the program's settings.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

template <typename Settings> struct OptionRow {
    const char* name;  // "--seconds"
    const char* alias; // "-q", or null
    const char* value; // the value's name in --help ("N", "FILE"), or null for a switch
    const char* help;  // its lines in --help, '\n' between them
    // Takes the value (null for a switch) into the settings: empty, or what
    // is wrong with it.
    std::string (*take)(Settings& settings, const char* value);
};

// The row `argument` names, or null.
template <typename Settings, size_t count>
const OptionRow<Settings>* findOption(const OptionRow<Settings> (&table)[count], const char* argument) {
    for (const OptionRow<Settings>& row : table)
        if (!std::strcmp(argument, row.name) || (row.alias && !std::strcmp(argument, row.alias))) return &row;
    return nullptr;
}

// The options' part of --help: one option a line (its alias first), its
// help from column 22 (the help's further lines there too).
template <typename Settings, size_t count> std::string optionsHelp(const OptionRow<Settings> (&table)[count]) {
    constexpr size_t column = 22;
    std::string text;
    for (const OptionRow<Settings>& row : table) {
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
