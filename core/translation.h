#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The user's language for the texts that the plain layers write. They include no Qt, so the
// lookup is installed from above (the window installs Qt's) and, until it is, or in a plain
// layer's own tests, every text stays as written: English.
//
// Qt's lupdate collects the texts: it reads Translate(context, text) as Qt's translate and
// TAVREL_NOOP(context, text) as QT_TRANSLATE_NOOP, which marks a text kept in data and looked
// up later, where it is shown, under the same context.
#define TAVREL_NOOP(context, text) text

namespace core {

// Looks `text` up under `context`; returns the translation, or `text` when there is none.
using Translator = std::string (*)(const char* context, const char* text);

// Installs the lookup for all later calls of Translate; null restores the English texts.
void InstallTranslator(Translator translator);

std::string Translate(const char* context, const char* text);

// `text` with each of %1 to %9 replaced by the argument of that number, as Qt's QString::arg
// does, so that a translation may put the arguments in another order.
std::string Substitute(std::string_view text, std::initializer_list<std::string_view> arguments);

}  // namespace core
