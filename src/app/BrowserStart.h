#pragma once

#include "Browser.h"

class QUrl;

namespace Browser {

// Each system's own way of handing a checked web address to the browser (BrowserPosix.cpp,
// BrowserWindows.cpp); done is told as open() promises.
void start(const QUrl& url, QObject* context, Result done);

} // namespace Browser
