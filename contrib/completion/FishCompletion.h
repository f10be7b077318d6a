#pragma once

#include <QString>

namespace cfgvault {

class CompletionModel;

// The fish completion script of cfgvault, for fish's vendor completions
// folder: one "complete" line per command word, option and operand.
QString fishCompletion(const CompletionModel& model);

} // namespace cfgvault
