#pragma once
// The toolkit's own texts (standard dialog buttons, the context menus of text fields, the file
// dialog) in the interface language. They come from the toolkit's translation catalogues installed
// on the machine; where a catalogue is missing the toolkit keeps its English texts.

#include <QString>

namespace kavlo {

// Puts the toolkit's catalogue for `language` ("ar", "fr"; "en" and any other code: none) in place
// of the one loaded before. True when a catalogue for the language is now installed.
bool useQtTranslations(const QString& language);

// The language whose catalogue is installed now; empty when none is.
QString qtTranslationsLanguage();

}  // namespace kavlo
