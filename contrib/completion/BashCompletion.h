#pragma once

#include <QString>

namespace cfgvault {

class CompletionModel;

// The bash completion script of cfgvault, for bash-completion's completions
// folder: tables read off the model, and one function that walks them.
QString bashCompletion(const CompletionModel& model);

} // namespace cfgvault
