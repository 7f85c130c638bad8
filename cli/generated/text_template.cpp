#include "cli/generated/text_template.h"

namespace qfcli {

std::string filledTemplate(std::string text, std::span<const TemplateField> fields) {
  for (const auto& [field, value] : fields) {
    for (size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size())) {
      text.replace(at, field.size(), value);
    }
  }
  return text;
}

}  // namespace qfcli
