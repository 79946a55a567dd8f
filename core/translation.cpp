#include "core/translation.h"

#include <vector>

namespace core {

namespace {

Translator& Installed() {
  static Translator translator = nullptr;
  return translator;
}

}  // namespace

void InstallTranslator(Translator translator) {
  Installed() = translator;
}

std::string Translate(const char* context, const char* text) {
  const Translator translator = Installed();
  return translator ? translator(context, text) : std::string(text);
}

std::string Substitute(std::string_view text, std::initializer_list<std::string_view> arguments) {
  const std::vector<std::string_view> values(arguments);
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const std::size_t number = static_cast<std::size_t>(text[i + 1] - '1');
      if (number < values.size()) {
        result += values[number];
        ++i;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

}  // namespace core
