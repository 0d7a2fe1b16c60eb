#include "app/shell/startup_view_controller.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace palomir {

StartupViewController::StartupViewController(QWidget* parent) : Screen(parent) {
    setTitle("Palomir-Pro");
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("Palomir-Pro"), this);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(name);
    layout->addStretch();
    setMinimumSize(480, 320);
}

}  // namespace palomir
