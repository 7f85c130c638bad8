// Texts written at build time from a template: each @FIELD@ in it replaced by its value.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qfcli {

using TemplateField = std::pair<std::string_view, std::string>;  // "@FIELD@" and its value

// `text` with every occurrence of each field replaced; a value is never searched again.
std::string filledTemplate(std::string text, std::span<const TemplateField> fields);

}  // namespace qfcli
