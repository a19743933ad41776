// Control ids on Qt widgets. Every control of a window keeps the number its
// dialog form gives it (1004 for the title list, 1033 for the seek slider...),
// stored as the widget property "controlId", so windows dispatch on it and
// tests find controls by it. User-interface thread only.
#pragma once

#include <QObject>
#include <QWidget>

// Stores `id` on `widget` (any QWidget, skinned or not).
void SetControlId(QWidget* widget, int id);
// The id stored on `object`, or 0 when it has none.
int ControlIdOf(const QObject* object);

// The first child of `root` (at any depth) of type T with the given id, or
// null. Example: FindControl<CMyButton>(window, 1005).
template <typename T> T* FindControl(const QObject* root, int id) {
    if (!root) return nullptr;
    for (T* child : root->findChildren<T*>())
        if (ControlIdOf(child) == id) return child;
    return nullptr;
}
