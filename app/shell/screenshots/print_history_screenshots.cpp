/*
 * Fills the shared store with made-up print jobs and opens the real history and queue windows over
 * them, ready to be captured. Both entry points need the store's database to be open already and
 * throw if it is not. They record the jobs through PrintJobStore first and open the window
 * afterwards, so what appears has come through the database. Thumbnails are painted from integer
 * seeds and times are fixed numbers, so no random value or clock reading enters the sample data.
 * The window is handed to the caller, who owns it.
 */
#include "app/shell/screenshots/print_history_screenshots.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTableView>
#include <stdexcept>

#include "diagnostics/varnel_feature_set.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_view_controller.h"
#include "printqueue/ui/print_queue_windows.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

// The buffer writes straight into the byte array, which is local, so the encoded bytes are copied
// into the returned Blob.
Blob jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return Blob(bytes.begin(), bytes.end());
}

// A photograph stand-in: a toned gradient with a darker band, different per seed.
QImage photo(int seed, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width() * 0.3, size.height());
    // Ranges from 8 to 27 and lowers blue three times as much as green, which yellows the
    // highlight. Seed 3 gives 8 + 21 % 20 = 9, so the top colour is (226, 218, 196).
    const int warm = 8 + (seed * 7) % 20;
    sky.setColorAt(0, QColor(226, 221 - warm / 3, 205 - warm));
    sky.setColorAt(1, QColor(58 + seed % 30, 52 + seed % 25, 46));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(34, 31, 29, 170));
    // Lies 45 to 74 percent of the way down. For seed 3 and a height of 90 it is 90 * 54 / 100 =
    // 48. The ellipse is centred half a height lower with a vertical radius of the same size, so
    // its top just touches this line.
    const int horizon = size.height() * (45 + (seed * 13) % 30) / 100;
    painter.drawEllipse(QPoint(size.width() * ((seed * 29) % 100) / 100, horizon + size.height() / 2),
                        size.width() * 2 / 3, size.height() / 2);
    return image;
}

// A sheet thumbnail: the paper with one to four photographs placed on it.
QImage sheet(int seed, int images) {
    QImage image(QSize(200, 258), QImage::Format_RGB32);
    image.fill(QColor(250, 249, 246));
    QPainter painter(&image);
    // A single image fills the sheet; more are set in two columns, with the row count rounded up.
    // Margins are 12 pixels and gaps 10, so three images give two rows of cells (200 - 24 - 10) /
    // 2 = 83 wide and (258 - 24 - 10) / 2 = 112 high, the last cell staying blank.
    const int columns = images > 1 ? 2 : 1;
    const int rows = (images + columns - 1) / columns;
    const int w = (200 - 24 - (columns - 1) * 10) / columns;
    const int h = (258 - 24 - (rows - 1) * 10) / rows;
    for (int i = 0; i < images; ++i)
        painter.drawImage(QPoint(12 + (i % columns) * (w + 10), 12 + (i / columns) * (h + 10)),
                          photo(seed + i, QSize(w, h)));
    return image;
}

}  // namespace

std::unique_ptr<QObject> printHistoryWindow() {
    auto database = VarnelStore::shared().database();
    if (!database) throw std::runtime_error("the shared store is not open");
    PrintJobStore store(database);
    const char* titles[] = {"Harbour at Dawn", "Dune Grass",      "Portrait of Mara", "Salt Flats",
                            "Winter Orchard",  "Old Mill Wheel",  "Fog on the Fjord", "Studio Still Life",
                            "Glass Plates",    "Lighthouse Steps"};
    // First name, last name, business, email. An empty email marks the entry without a client, and
    // the loop tests it before composing a name.
    const char* clients[][4] = {{"Ann", "Lee", "", "ann.lee@studio-north.example"},
                                {"", "", "Meridian Gallery", "prints@meridian.example"},
                                {"Tomas", "Berg", "", "tomas.berg@example.com"},
                                {"", "", "", ""}};
    const char* papers[] = {"Letter", "A3+", "13x19", "A4"};
    const char* media[] = {"Premium Luster", "Hot Press Bright", "Platine Fibre Rag", "Ultra Premium Matte"};
    const char* curves[] = {"PK-Selenium-Rag", "MK-Neutral-HPB", "PK-Warm-Platine", ""};
    const double start = 1765000000;  // early December 2025
    std::int64_t selected = 0;
    // The remainder i % 4 picks paper, curve, client and image count together, so every fourth job
    // has four images, no client and no curve, and is the one marked Printer Managed.
    for (int i = 0; i < 40; ++i) {
        PrintJobRecord job;
        // Steps of 0.8 day (69120 s) outweigh the added 0 to 4 hours, even when that falls back
        // from 14400 s to 0, so times strictly increase with i.
        job.createdAt = start + i * 86400.0 * 0.8 + (i % 5) * 3600;
        job.sourceApp = "Palomir-Pro";
        job.jobName = std::string(titles[i % 10]) + (i >= 10 ? " " + std::to_string(i / 10 + 1) : "");
        // Within 40 jobs this makes 5, 18 and 31 drafts and 8 and 25 failed; the rest are done.
        job.status = i % 13 == 5 ? "draft" : i % 17 == 8 ? "failed" : "done";
        if (job.status == "failed") job.failedReason = "source file changed: Fog on the Fjord.tif";
        job.paperSize = papers[i % 4];
        job.mediaName = media[(i / 2) % 4];
        job.quality = i % 3 ? "Photo" : "Max Quality";
        if (*curves[i % 4]) job.qtrCurve = curves[i % 4];
        job.profile = i % 4 == 3 ? std::optional<std::string>("Printer Managed") : std::nullopt;
        job.notes = i % 6 == 0 ? std::optional<std::string>("Second proof after the toning change.") : std::nullopt;
        const int images = 1 + i % 4;
        job.sheetThumbnail = jpeg(sheet(i, images));
        // A business name wins over the personal one; without it, first and last name are joined
        // by a space.
        if (*clients[i % 4][3])
            job.clientName =
                *clients[i % 4][2] ? clients[i % 4][2] : std::string(clients[i % 4][0]) + " " + clients[i % 4][1];
        std::vector<PrintJobImage> rows;
        for (int k = 0; k < images; ++k) {
            PrintJobImage image;
            image.filePath = "/home/ann/Pictures/2025/" + std::string(titles[(i + k) % 10]) + ".tif";
            // There are at most four images per job, so i * 4 + k never repeats and each image
            // gets a distinct hash.
            image.contentHash = std::string("9f2c41e07ab3d5c8") + std::to_string(i * 4 + k);
            image.w = images > 1 ? 360 : 576;
            image.h = images > 1 ? 288 : 720;
            image.scale = images > 1 ? 50 : 100;
            // The seed i + k is the one sheet() uses for its k-th picture, so the row thumbnail
            // has the same tones as that picture on the sheet.
            image.thumbnail = jpeg(photo(i + k, QSize(120, 90)));
            rows.push_back(image);
        }
        const std::int64_t id = store.recordJob(job, rows);
        if (job.failedReason) store.markFailed(id, *job.failedReason);
        // The same jobs that received a clientName above. The client is saved against the id from
        // recordJob, so the job has to be recorded first.
        if (i % 4 != 3) {
            ClientRecord client;
            // Empty strings become absent values, so a business client has no first or last name
            // instead of blank ones.
            client.firstName = *clients[i % 4][0] ? std::optional<std::string>(clients[i % 4][0]) : std::nullopt;
            client.lastName = *clients[i % 4][1] ? std::optional<std::string>(clients[i % 4][1]) : std::nullopt;
            client.business = *clients[i % 4][2] ? std::optional<std::string>(clients[i % 4][2]) : std::nullopt;
            client.email = clients[i % 4][3];
            store.saveClientInTransaction(client, id);
        }
        if (i % 9 == 2) store.setFavorite(true, id);
        if (i % 5 == 1) store.setColorLabel(1 + i % 7, id);
        // Job 38 is "Glass Plates 4": done, with three images and a client, and a favourite
        // because 38 % 9 is 2.
        if (i == 38) selected = id;
    }
    // Going through the menu item runs the same action as a user's click, so a missing entry or a
    // window that fails to open stops the capture with an error.
    MenuItem* item = MainMenuModel::shared().item({"Tools", "Print History"});
    if (!item) throw std::runtime_error("Tools has no Print History item");
    item->perform();
    ScreenWindow* window = WindowOpener::shared().findWindow(printHistoryScreen);
    auto* history = window ? qobject_cast<PrintHistoryViewController*>(window->screen()) : nullptr;
    if (!history) throw std::runtime_error("Tools \u25b8 Print History opened no history window");
    history->reloadJobs(false);
    // Matched by id because the list's order need not be the order of recording; the index in
    // jobs() serves as the row number.
    for (size_t i = 0; i < history->jobs().size(); ++i)
        if (history->jobs()[i].id == selected) history->selectRow(static_cast<int>(i));
    return std::unique_ptr<QObject>(history->window());
}

std::unique_ptr<QObject> printQueueWindow() {
    auto database = VarnelStore::shared().database();
    if (!database) throw std::runtime_error("the shared store is not open");
    VarnelFeatureSet::current().batchQueue = true;
    PrintJobStore store(database);
    struct Row {
        const char* name;
        const char* status;
        const char* client;
        const char* paper;
        const char* media;
        const char* quality;
        const char* reason;
    };
    // A null client leaves the job's client name unset. A failed row must carry a reason, since it
    // is passed on to markFailed.
    const Row rows[] = {
        {"Harbour at Dawn", "printing", "Ann Lee", "13x19", "Platine Fibre Rag", "Max Quality", nullptr},
        {"Dune Grass", "queued", "Meridian Gallery", "13x19", "Platine Fibre Rag", "Max Quality", nullptr},
        {"Portrait of Mara", "queued", "Tomas Berg", "Letter", "Premium Luster", "Photo", nullptr},
        {"Fog on the Fjord", "failed", "Ann Lee", "A3+", "Hot Press Bright", "Photo",
         "source file changed since it was queued: Fog on the Fjord.tif"},
        {"Winter Orchard", "queued", nullptr, "A3+", "Hot Press Bright", "Photo", nullptr},
    };
    // Runs from 3 to 7, spacing the jobs ten minutes apart and giving sheets of 1, 2, 3, 1 and 2
    // images.
    int seed = 3;
    for (const Row& row : rows) {
        PrintJobRecord job;
        job.createdAt = 1767000000 + seed * 600.0;
        job.sourceApp = "Palomir-Pro";
        job.jobName = row.name;
        // Each job starts as a draft and is then enqueued; only afterwards are the failed and
        // printing states applied, on top of the queued one.
        job.status = "draft";
        if (row.client) job.clientName = row.client;
        job.paperSize = row.paper;
        job.mediaName = row.media;
        job.quality = row.quality;
        job.sheetThumbnail = jpeg(sheet(seed, 1 + seed % 3));
        ++seed;
        const auto id = store.recordJob(job, {});
        store.enqueueInTransaction(id, false);
        if (std::string(row.status) == "failed") store.markFailed(id, row.reason);
        // The state is written directly to the table, so the job shows as printing without
        // anything being sent to a printer.
        if (std::string(row.status) == "printing")
            database->run("UPDATE jobs SET status = 'printing' WHERE id = ?", {SQLValue::integer(id)});
    }
    auto* queue = qobject_cast<PrintQueueViewController*>(PrintQueueWindowLauncher::showWindow());
    if (!queue) throw std::runtime_error("the print queue did not open");
    // Index 3 is the failed job in the table above, so this relies on the queue listing jobs in
    // the order they were enqueued. Reordering the rows means changing this number too.
    queue->selectRow(3);
    return std::unique_ptr<QObject>(queue->window());
}

}  // namespace palomir
