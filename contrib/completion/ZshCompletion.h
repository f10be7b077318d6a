#pragma once

#include <QString>

namespace cfgvault {

class CompletionModel;

// The zsh completion function _cfgvault, for zsh's vendor-completions folder:
// one _arguments call per command, the commands offered with their summaries.
QString zshCompletion(const CompletionModel& model);

} // namespace cfgvault
