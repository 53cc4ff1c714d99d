#pragma once

#include "WindowRegistry.h"

#include <QDialog>
#include <QWidget>

#include <type_traits>

// One live instance per window kind, reached through its class. Referring to a window that is not
// loaded creates it with its design values and runs its load handler, without showing it; unloading
// runs the unload handler, which may refuse, and then destroys the window with all its state, so the
// next reference starts afresh.
//
//     class Login : public QWidget, public Form<Login> { ... void formLoad(); bool formUnload(); };
//
// The window class provides formLoad() and may provide formUnload() (return false to stay loaded).
template<typename T>
class Form
{
public:
    static T& get()
    {
        if (!s_instance) {
            s_instance = new T();
            WindowRegistry::instance().add(s_instance);
            s_instance->formLoad();
        }
        return *s_instance;
    }

    static T* loaded() { return s_instance; }
    static bool isLoaded() { return s_instance != nullptr; }

    // Shows the window modally; returns when it has been unloaded.
    static void showModal()
    {
        T& window = get();
        if constexpr (std::is_base_of_v<QDialog, T>) {
            window.setModal(true);
            window.exec();
        }
    }

    // Runs the unload handler; when it agrees, hides and destroys the window. Returns false when the
    // window stays loaded.
    bool unload()
    {
        T* self = static_cast<T*>(this);
        if (s_instance != self || !self->formUnload())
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
    Form() = default;
    ~Form()
    {
        if (s_instance == static_cast<T*>(this))
            s_instance = nullptr;
    }

    bool formUnload() { return true; }

private:
    static inline T* s_instance = nullptr;
};
