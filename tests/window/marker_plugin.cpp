// A plugin that only shows whether it was loaded: loading it writes an empty file at the path that
// TUNEWRIGHT_MARKER names. Its metadata offers the platform theme that the offscreen platform
// asks for, which Qt does not ship: Qt, told to look for platform plugins in its folder too,
// loads it.
#include <QObject>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor]] void MarkLoaded() {
    const char* marker = std::getenv("TUNEWRIGHT_MARKER");
    if (marker == nullptr) {
        return;
    }
    if (std::FILE* file = std::fopen(marker, "w"); file != nullptr) {
        std::fclose(file);
    }
}

}  // namespace

// No theme at all: Qt, finding none in it, uses the platform's own, and the window opens as usual.
class MarkerPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE
                          "marker_plugin.json")
};

#include "marker_plugin.moc"
