#pragma once

class QCoreApplication;

// Qt's own texts (the right-click menu of every text box, the buttons of its standard dialogs) in
// Bulgarian, whatever language the system is set to: the rest of the program speaks only Bulgarian.
namespace QtTranslation {

// Loads Qt's Bulgarian catalogue, from Qt's translations folder or from a "translations" folder beside
// the program. Returns false when neither holds it; Qt's texts then stay in English.
bool install(QCoreApplication& app);

} // namespace QtTranslation
