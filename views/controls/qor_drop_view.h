#pragma once

#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

class QMimeData;

namespace palomir {

class QorDropView;

// What a window implements to receive the files dropped on its drop view.
class QorDropViewDelegate {
public:
    virtual ~QorDropViewDelegate() = default;
    // One dropped file.
    virtual void dropView(QorDropView& view, const std::filesystem::path& file) = 0;
    // Several dropped files, in the drag's order; windows that take single files only
    // leave it doing nothing.
    virtual void dropView(QorDropView& view, const std::vector<std::filesystem::path>& files) {
        (void)view;
        (void)files;
    }
};

// A visible drop area that takes a drag only when every dragged item is a local file with
// one of its accepted extensions, and hands the files to its delegate.
class QorDropView : public QWidget {
    Q_OBJECT
public:
    explicit QorDropView(QWidget* parent = nullptr);

    // Lower case, without dots; the owning window replaces the list.
    std::vector<std::string> acceptedFileExtensions{"quad", "txt", "csv", "ti3", "plm", "plmc"};
    // On from the start of a drag over the view to its end.
    bool highlight = false;
    // The verdict on the files of the current drag, made when it enters.
    bool fileTypeIsOk = false;
    QorDropViewDelegate* delegate = nullptr;  // not owned

    // The local paths of the drag's URLs; nothing unless every URL is a local file (a
    // link from a browser, plain text, or a mix of files and links give nothing).
    static std::vector<std::filesystem::path> droppedFileURLs(const QMimeData& data);
    bool acceptsFiles(const std::vector<std::filesystem::path>& files) const;
    // Hands the files to the delegate when the verdict was good. True for every
    // non-empty list, also a refused one: the drop itself was handled.
    bool performDragOperation(const QMimeData& data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHighlight(bool on);
};

}  // namespace palomir
