/*
 * Builds the small widgets that forms are made of, with their alignment, margins and fonts set in
 * one place. Each function allocates with new and gives the result a Qt parent, which then deletes
 * it; callers keep plain pointers and free nothing.
 */
#include "platform/ui/form_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace palomir::form {

QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding a widget to the layout makes `holder` its parent, whatever parent it was made with,
    // so the holder deletes it.
    for (QWidget* widget : widgets) layout->addWidget(widget);
    layout->addStretch(1);
    return holder;
}

QVBoxLayout* column(QWidget* box) {
    // `box` must not have a layout yet, as a QWidget accepts only one.
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QLineEdit* numberField(QWidget* parent, int width, const char* objectName) {
    auto* field = new QLineEdit(parent);
    if (objectName) field->setObjectName(objectName);
    field->setFixedWidth(width);
    field->setAlignment(Qt::AlignRight);
    return field;
}

QLineEdit* numberFieldAtMost(QWidget* parent, int width) {
    auto* field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(width);
    return field;
}

QLabel* heading(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* button(QWidget* parent, const char* title, const char* objectName) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setObjectName(objectName);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* title, bool on) {
    auto* box = new QCheckBox(QString::fromUtf8(title), parent);
    // Set before the caller can connect to the box, so the initial state triggers no handler.
    box->setChecked(on);
    return box;
}

}  // namespace palomir::form
