/*
 * Wraps a view in a plain top-level widget whose layout reparents it, so the returned host owns
 * the view and deletes it.
 */
#include "app/shell/screenshots/screenshot_host.h"

#include <QVBoxLayout>
#include <QWidget>

namespace palomir {

std::unique_ptr<QObject> hostView(std::unique_ptr<QWidget> view, const QString& title) {
    auto host = std::make_unique<QWidget>();
    host->setWindowTitle(title);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(view.release());
    return host;
}

}  // namespace palomir
