#pragma once

#include "WindowRegistry.h"

#include <QDialog>
#include <QWidget>

#include <type_traits>

// One live instance per window class. The opener of a window creates it and loads it, which counts it
// and runs its onLoad(), without showing it; unloading runs its onUnload(), which may refuse, and then
// destroys the window with all its state, so the next one starts afresh. Code that cannot be handed the
// window (the end of the session, tests) finds the loaded one through the class; instance() creates and
// loads one with its design values when none is loaded.
//
//     auto* login = new LoginWindow;
//     login->load();
//     login->show();
//
// The window class may provide onLoad() and onUnload() (return false to stay loaded).
template<typename T>
class SingleWindow
{
public:
    static T& instance()
    {
        if (!s_instance)
            (new T())->load();
        return *s_instance;
    }

    static T* loaded() { return s_instance; }
    static bool isLoaded() { return s_instance != nullptr; }

    // Shows the window modally; returns when it has been unloaded.
    static void showModal()
    {
        T& window = instance();
        if constexpr (std::is_base_of_v<QDialog, T>) {
            window.setModal(true);
            window.exec();
        }
    }

    // Makes a window just created the loaded one of its class: counted, and its onLoad() run. No other may be
    // loaded.
    void load()
    {
        T* self = static_cast<T*>(this);
        Q_ASSERT(!s_instance);
        s_instance = self;
        WindowRegistry::instance().add(self);
        self->onLoad();
    }

    // Runs onUnload(); when it agrees, hides and destroys the window. Returns false when the window
    // stays loaded.
    bool unload()
    {
        T* self = static_cast<T*>(this);
        if (s_instance != self || !self->onUnload())
            return false;
        s_instance = nullptr;
        if constexpr (std::is_base_of_v<QDialog, T>)
            self->QDialog::done(QDialog::Rejected);
        self->hide();
        self->deleteLater();
        WindowRegistry::instance().remove(self);
        return true;
    }

protected:
    SingleWindow() = default;
    ~SingleWindow()
    {
        if (s_instance == static_cast<T*>(this))
            s_instance = nullptr;
    }

    void onLoad() { }
    bool onUnload() { return true; }

private:
    static inline T* s_instance = nullptr;
};
