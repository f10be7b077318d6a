#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

// Small builders for the windows' fixed layouts. Every control gets its object
// name (tests and automation find it by that) and its visible text as its
// accessible name; a label is the buddy of the input it names.
namespace cfgvault::widgets {

template <typename W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

inline QPushButton* button(QWidget* parent, const QString& name, const QString& text,
                           QRect geometry) {
    auto* b = named(new QPushButton(text, parent), name);
    b->setAccessibleName(text.trimmed());
    b->setGeometry(geometry);
    return b;
}

inline QGroupBox* group(QWidget* parent, const QString& name, const QString& title,
                        QRect geometry) {
    auto* g = named(new QGroupBox(title, parent), name);
    g->setAccessibleName(title);
    g->setGeometry(geometry);
    return g;
}

inline QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text,
                           QRect geometry) {
    auto* c = named(new QCheckBox(text, parent), name);
    c->setAccessibleName(text);
    c->setGeometry(geometry);
    return c;
}

// An editable drop-down list: the user picks an item or types any text.
inline QComboBox* comboBox(QWidget* parent, const QString& name, const QStringList& items,
                           const QString& initial, QRect geometry) {
    auto* c = named(new QComboBox(parent), name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // What is typed stays as typed: the default completer would finish "on" as
    // "ON" and "every day" as "Every day".
    c->setCompleter(nullptr);
    c->addItems(items);
    c->setEditText(initial);
    c->setGeometry(geometry);
    return c;
}

inline QLabel* label(QWidget* parent, const QString& name, const QString& text, QRect geometry,
                     QWidget* buddy = nullptr) {
    auto* l = named(new QLabel(text, parent), name);
    l->setGeometry(geometry);
    if (buddy) {
        l->setBuddy(buddy);
        buddy->setAccessibleName(text.trimmed());
    }
    return l;
}

// Places a window at the centre of its screen's free area (the desktop less its
// panels), wherever its parent stands.
inline void centreOnScreen(QWidget* window) {
    const QRect free = window->screen()->availableGeometry();
    window->move(free.center() - window->rect().center());
}

} // namespace cfgvault::widgets
