/*
 * Takes file drags, strengthens the frame while one is over the view, and hands the dropped paths
 * to a delegate. The check made on entry is kept in fileTypeIsOk, which the moves and the drop
 * rely on, so an entry has to come before them.
 */
#include "views/controls/qor_drop_view.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <algorithm>

#include "platform/foundation/unicode_text.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/system_colors.h"

namespace palomir {

QorDropView::QorDropView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

std::vector<std::filesystem::path> QorDropView::droppedFileURLs(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    if (!data.hasUrls()) return files;
    for (const QUrl& url : data.urls()) {
        // One URL that is not a local file empties the whole result, so a mixed drag counts as
        // having no files.
        if (!url.isLocalFile()) return {};
        files.push_back(pathFromQString(url.toLocalFile()));
    }
    return files;
}

bool QorDropView::acceptsFiles(const std::vector<std::filesystem::path>& files) const {
    // all_of is true for an empty list, so having no files must be refused here.
    if (files.empty() || acceptedFileExtensions.empty()) return false;
    return std::all_of(files.begin(), files.end(), [&](const std::filesystem::path& file) {
        std::string extension = file.extension().string();
        // extension() keeps its dot: "A.QOR" gives ".QOR" and then "qor". The accepted list must
        // therefore hold lower-case names without a dot.
        if (!extension.empty()) extension.erase(0, 1);
        extension = asciiLowerCased(extension);
        return std::find(acceptedFileExtensions.begin(), acceptedFileExtensions.end(), extension) !=
               acceptedFileExtensions.end();
    });
}

bool QorDropView::performDragOperation(const QMimeData& data) {
    const auto files = droppedFileURLs(data);
    // The result tells whether there were local files, not whether the delegate was called.
    if (files.empty()) return false;
    if (fileTypeIsOk && delegate) {
        if (files.size() == 1)
            delegate->dropView(*this, files.front());
        else
            delegate->dropView(*this, files);
    }
    return true;
}

void QorDropView::setHighlight(bool on) {
    highlight = on;
    update();
}

// Qt sends nothing more of a drag, not even its leave, to a widget that refused its entry;
// the highlight would stay on. So the entry is always taken, with the copy operation only
// when the files are good, and the moves answer by the verdict.
void QorDropView::dragEnterEvent(QDragEnterEvent* event) {
    fileTypeIsOk = acceptsFiles(droppedFileURLs(*event->mimeData()));
    setHighlight(true);
    event->setDropAction(fileTypeIsOk ? Qt::CopyAction : Qt::IgnoreAction);
    event->accept();
}

void QorDropView::dragMoveEvent(QDragMoveEvent* event) {
    if (fileTypeIsOk) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void QorDropView::dragLeaveEvent(QDragLeaveEvent*) { setHighlight(false); }

void QorDropView::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight is cleared here too.
    setHighlight(false);
    if (performDragOperation(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QorDropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::windowBackground());
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor frame = SystemColors::black();
    frame.setAlphaF(highlight ? 0.25f : 0.125f);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

}  // namespace palomir
