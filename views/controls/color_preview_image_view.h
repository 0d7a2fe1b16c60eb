#pragma once

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace palomir {

class Image;

// Posted on NotificationCenter after an image file was dropped on a ColorPreviewImageView;
// the payload is the view (ColorPreviewImageView*).
inline constexpr const char* kDidDragImage = "DidDragImage";

// An image well: shows an image fitted into it and takes a dropped image file.
class ColorPreviewImageView : public QWidget {
    Q_OBJECT
public:
    explicit ColorPreviewImageView(QWidget* parent = nullptr);
    ~ColorPreviewImageView() override;

    // Lower-case extensions a drop may have.
    static const std::vector<std::string>& fileTypes();
    // The first local file of the drag with one of those extensions.
    static std::optional<std::filesystem::path> acceptableFile(const QMimeData* data);

    bool fileTypeIsOk = false;
    std::optional<std::filesystem::path> droppedFilePath;
    // The dropped file opened (upright, lazily); nothing when it is no readable image.
    std::optional<Image> droppedImage() const;

    void setImage(QImage image);
    const QImage& image() const { return image_; }
    // Drawn in the middle while there is no image: what to open or drop.
    QString emptyText;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    mutable std::shared_ptr<std::optional<Image>> opened_;
};

}  // namespace palomir
