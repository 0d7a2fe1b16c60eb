/*
 * Opens the store file, brings its schema up to date and hands out the single connection to it.
 * configure chooses the path, opens the database, migrates it and only then publishes the pointer
 * that database and requireDatabase copy out. configureMutex_ is held for a whole configure or
 * closeForTesting call, while mutex_ guards the two fields for moments only; where both are
 * needed, configureMutex_ is taken first. The schema is an ordered list of numbered steps,
 * compared with the user_version number that SQLite keeps in the file and that starts at 0.
 */
#include "store/varnel_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "platform/foundation/folders.h"
#include "platform/foundation/system_log.h"

namespace palomir {

// The instance is built on the first call, and C++ makes that initialisation safe when several
// threads arrive at once. It yields a connection only after configure has succeeded.
VarnelStore& VarnelStore::shared() {
    static VarnelStore store;
    return store;
}

// Gives the caller an instance of its own, so a test can configure and close it without disturbing
// the one from shared.
std::unique_ptr<VarnelStore> VarnelStore::makeForTesting() { return std::unique_ptr<VarnelStore>(new VarnelStore()); }

// Returns a copy made under the lock, because configure may replace the string from another thread
// at any time, even when the database is already open.
std::string VarnelStore::sourceApp() const {
    std::lock_guard lock(mutex_);
    return sourceApp_;
}

// The caller gets its own share of the connection, so the connection outlives a later
// closeForTesting for as long as the caller keeps the pointer. The result is null until configure
// has succeeded.
std::shared_ptr<VarnelDatabase> VarnelStore::database() const {
    std::lock_guard lock(mutex_);
    return database_;
}

// For callers that cannot work without a store: a missing connection becomes an exception instead
// of a null pointer. Going through database means that mutex_ is already released when the error
// is built.
std::shared_ptr<VarnelDatabase> VarnelStore::requireDatabase() const {
    if (auto db = database()) return db;
    // No statement is involved, so "-" stands in the place of the SQL text that an execute error
    // carries.
    throw VarnelDatabaseError::executeFailed("-", "VarnelStore.configure was not called (or failed)");
}

void VarnelStore::closeForTesting() {
    // Taken first, as in configure, so that a reset waits for a running configure to finish.
    // Without it, configure could publish its connection just after the reset and leave the store
    // open.
    std::lock_guard configuring(configureMutex_);
    std::lock_guard lock(mutex_);
    // Drops only the store's own share. If another owner still holds the pointer, the connection
    // stays open until that owner lets go, and the file must not be assumed closed before then.
    database_.reset();
    sourceApp_ = "Unknown";
}

// The first successful call decides which file is used. Later calls update sourceApp_ and return,
// ignoring storeURL even if it names another file. If opening or migrating throws, database_ stays
// null and a later call can try again, but the new sourceApp_ has already been kept.
void VarnelStore::configure(const std::string& sourceApp, const std::optional<std::filesystem::path>& storeURL) {
    // Held to the end of the function, so two threads calling at once cannot both find database_
    // empty and open two connections. The second waits, then sees the first one's result.
    std::lock_guard configuring(configureMutex_);
    {
        // The inner scope releases mutex_ before the slow work. Holding it while opening and
        // migrating would block every sourceApp and database call for that long.
        std::lock_guard lock(mutex_);
        sourceApp_ = sourceApp;
        if (database_) return;
    }
    // A path given by the caller is used as it stands and its folder is not created here, so
    // opening fails if the folder is missing. Only the default path gets its folders made.
    const std::filesystem::path url = storeURL ? *storeURL : defaultStoreURL();
    auto db = VarnelDatabase::open(url.string());
    migrate(*db);  // on failure the new connection is released here, which closes it
    // Publishing comes last, so other threads see either null or a connection whose migration has
    // finished. database_ cannot have been set since the check above, because configureMutex_ is
    // still held.
    std::lock_guard lock(mutex_);
    database_ = std::move(db);
}

namespace {
// New folders get mode 0700, as the XDG base-directory rules ask.
void createPrivateDirectories(const std::filesystem::path& folder) {
    std::filesystem::path current;
    // Builds the path up one part at a time, since mkdir creates only the last level. For
    // /home/u/.local/share/Varnel it tries /, /home, /home/u and so on, and the parts already
    // there answer EEXIST. Those keep the mode they have; 0700 applies only to folders made here.
    for (const auto& part : folder) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::filesystem::filesystem_error("cannot create folder", current,
                                                    std::error_code(errno, std::generic_category()));
    }
    // EEXIST is also what mkdir reports when the name belongs to an ordinary file, so the last
    // part still has to be checked. A link that leads to a folder passes. An empty path skips the
    // loop and is rejected here.
    if (!std::filesystem::is_directory(folder))
        throw std::filesystem::filesystem_error("not a folder", folder,
                                                std::make_error_code(std::errc::not_a_directory));
}
}  // namespace

// Works out the per-user location and creates its folders as a side effect, so it can throw
// filesystem_error before any database is touched. With XDG_DATA_HOME set to /data the result is
// /data/Varnel/Varnel.sqlite.
std::filesystem::path VarnelStore::defaultStoreURL() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative value falls back to .local/share under the home directory. The
    // XDG rules call for ignoring relative paths, and using one would make the store depend on the
    // current working directory.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        base = xdg;
    else
        base = homeDirectory() / ".local/share";
    const std::filesystem::path folder = base / "Varnel";
    createPrivateDirectories(folder);
    return folder / "Varnel.sqlite";
}

// Must run inside a transaction, as migrate does. The schema changes and the version number then
// commit or roll back together; otherwise a failure halfway would leave some tables created under
// the old number, and the next attempt would fail on its first CREATE TABLE.
void VarnelStore::applyMigration(const Migration& migration, VarnelDatabase& database) {
    for (const std::string& statement : migration.statements) database.execute(statement);
    database.execute("PRAGMA user_version = " + std::to_string(migration.version));
}

// Runs each step newer than the file in a transaction of its own. A file at version 6 skips steps
// 1 to 6 and then runs 7, 8 and 9. If 8 fails, the file remains a valid version 7 and the next
// configure resumes from there.
void VarnelStore::migrate(VarnelDatabase& database) {
    // A newly created file reports 0, which is below the first step, so the whole list runs for
    // it.
    const std::int64_t stored = database.scalarInt64("PRAGMA user_version").value_or(0);
    // Takes the last entry as the highest version, so the list must never be empty and must stay
    // in ascending order.
    const std::int32_t latest = migrations().back().version;
    // A newer file is accepted, not refused: the function returns normally and configure goes on
    // to publish the connection. Nothing is written to the file, so its higher version number is
    // kept for the app that set it.
    if (stored > latest) {
        const std::string line = "[VarnelStore] store schema v" + std::to_string(stored) +
                                 " is newer than this app's v" + std::to_string(latest) +
                                 " \u2014 running no migrations and using the tables this build knows. "
                                 "Update this app to use whatever the newer one added.";
        SystemLog::write(LogLevel::defaultLevel, "store", line);
        std::cerr << line << std::endl;
        return;
    }
    for (const Migration& migration : migrations()) {
        // stored is read once and not refreshed in the loop. It only filters out steps known to be
        // done; the decision that counts is made again inside the transaction.
        if (migration.version <= stored) continue;
        try {
            // BEGIN IMMEDIATE takes the write lock before the body reads anything, so no other
            // process can change the version between the check and the schema changes. The return
            // below leaves only the body, which then commits without changes, and the loop moves
            // on to the next step.
            database.transaction([&] {
                // Another process may have migrated the file since the version was read above;
                // under the write lock the version is current.
                if (database.scalarInt64("PRAGMA user_version").value_or(0) >= migration.version) return;
                applyMigration(migration, database);
            });
        } catch (const std::exception& e) {
            // Any failure, including one from BEGIN or COMMIT, is reported with the step it
            // belongs to. The transaction has already been rolled back by then, and steps
            // committed earlier remain.
            throw VarnelDatabaseError::migrationFailed(migration.version, e.what());
        }
    }
}

// Versions must be unique and ascending, since migrate compares them in list order and treats the
// last as the newest. A file already past a step never runs it again, so editing an existing entry
// changes new files only and lets the two schemas drift apart. A schema change therefore belongs
// in a new entry at the end, with the next number.
const std::vector<VarnelStore::Migration>& VarnelStore::migrations() {
    // Statements run in order, but a table may reference one created later, as jobs does with
    // clients: SQLite looks up the parent only when rows change. A column added as NOT NULL needs
    // a default for existing rows, hence DEFAULT 0 in version 8. With foreign keys on, a reference
    // without an ON DELETE clause blocks the delete, so an artifact cannot be removed while a row
    // points at it. Deleting a print condition cascades to its charts and models, but fails while
    // a preset, or a job through one of those charts, still refers to it.
    static const std::vector<Migration> list = {
        {1,
         {
             "CREATE TABLE jobs (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  created_at REAL NOT NULL,\n"
             "  source_app TEXT NOT NULL,\n"
             "  job_name TEXT,\n"
             "  client_id INTEGER REFERENCES clients(id) ON DELETE SET NULL,\n"
             "  notes TEXT,\n"
             "  status TEXT NOT NULL DEFAULT 'draft',\n"
             "  queue_order INTEGER,\n"
             "  paper_size TEXT,\n"
             "  media_name TEXT,\n"
             "  quality TEXT,\n"
             "  profile TEXT,\n"
             "  intent TEXT,\n"
             "  vendor_blob BLOB,\n"
             "  blob_verified_at REAL\n"
             ")",
             "CREATE TABLE job_images (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,\n"
             "  file_path TEXT NOT NULL,\n"
             "  content_hash TEXT,\n"
             "  w REAL,\n"
             "  h REAL,\n"
             "  x REAL,\n"
             "  y REAL,\n"
             "  margin_top REAL NOT NULL DEFAULT 0,\n"
             "  margin_right REAL NOT NULL DEFAULT 0,\n"
             "  margin_bottom REAL NOT NULL DEFAULT 0,\n"
             "  margin_left REAL NOT NULL DEFAULT 0,\n"
             "  scale REAL,\n"
             "  mark_style TEXT NOT NULL DEFAULT 'none'\n"
             ")",
             "CREATE TABLE clients (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  name TEXT NOT NULL,\n"
             "  contact TEXT,\n"
             "  notes TEXT\n"
             ")",
             "CREATE TABLE presets (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  name TEXT NOT NULL UNIQUE,\n"
             "  paper_size TEXT,\n"
             "  media_name TEXT,\n"
             "  quality TEXT,\n"
             "  profile TEXT,\n"
             "  intent TEXT,\n"
             "  vendor_blob BLOB\n"
             ")",
             "CREATE INDEX jobs_by_status ON jobs(status, queue_order)",
             "CREATE INDEX jobs_by_created ON jobs(created_at)",
             "CREATE INDEX jobs_by_client ON jobs(client_id)",
             "CREATE INDEX jobs_by_paper ON jobs(paper_size)",
             "CREATE INDEX job_images_by_job ON job_images(job_id)",
             "CREATE INDEX job_images_by_hash ON job_images(content_hash)",
         }},
        {2,
         {
             "ALTER TABLE clients ADD COLUMN first_name TEXT",
             "ALTER TABLE clients ADD COLUMN last_name TEXT",
             "ALTER TABLE clients ADD COLUMN business TEXT",
             "ALTER TABLE clients ADD COLUMN email TEXT",
             "ALTER TABLE clients ADD COLUMN phone TEXT",
             "ALTER TABLE clients ADD COLUMN address TEXT",
         }},
        {3, {"ALTER TABLE jobs ADD COLUMN failed_reason TEXT"}},
        {4,
         {
             "ALTER TABLE jobs ADD COLUMN sheet_thumbnail BLOB",
             "ALTER TABLE job_images ADD COLUMN thumbnail BLOB",
         }},
        {5, {"ALTER TABLE jobs ADD COLUMN qtr_curve TEXT"}},
        {6,
         {
             "CREATE TABLE artifacts (\n"
             "  sha256 TEXT PRIMARY KEY,\n"
             "  kind TEXT NOT NULL,\n"
             "  media_type TEXT NOT NULL,\n"
             "  byte_count INTEGER NOT NULL,\n"
             "  compression TEXT NOT NULL DEFAULT 'none',\n"
             "  bytes BLOB NOT NULL,\n"
             "  created_at REAL NOT NULL,\n"
             "  origin_path TEXT,\n"
             "  ref_count INTEGER NOT NULL DEFAULT 0,\n"
             "  note TEXT\n"
             ")",
             "CREATE INDEX artifacts_by_kind ON artifacts(kind, created_at)",
             "CREATE TABLE print_conditions (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  identity_hash TEXT NOT NULL UNIQUE,\n"
             "  created_at REAL NOT NULL,\n"
             "  source_app TEXT NOT NULL,\n"
             "  display_name TEXT NOT NULL,\n"
             "  printer_model TEXT NOT NULL,\n"
             "  printer_queue TEXT,\n"
             "  driver_name TEXT,\n"
             "  driver_version TEXT NOT NULL,\n"
             "  media_name TEXT NOT NULL,\n"
             "  media_display TEXT,\n"
             "  quality TEXT NOT NULL,\n"
             "  resolution TEXT,\n"
             "  ink_set TEXT,\n"
             "  color_mode TEXT,\n"
             "  custom_media_ref TEXT,\n"
             "  custom_media_artifact TEXT REFERENCES artifacts(sha256),\n"
             "  identity_source TEXT NOT NULL DEFAULT 'user',\n"
             "  vendor_blob BLOB,\n"
             "  os_version TEXT,\n"
             "  qualified_at REAL,\n"
             "  qualification_ref TEXT REFERENCES artifacts(sha256),\n"
             "  retired_at REAL,\n"
             "  merged_into INTEGER REFERENCES print_conditions(id),\n"
             "  extras_json TEXT,\n"
             "  notes TEXT\n"
             ")",
             "CREATE TABLE charts (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  condition_id INTEGER NOT NULL REFERENCES print_conditions(id) ON DELETE CASCADE,\n"
             "  condition_hash TEXT NOT NULL,\n"
             "  kind TEXT NOT NULL,\n"
             "  mode TEXT NOT NULL DEFAULT 'color',\n"
             "  created_at REAL NOT NULL,\n"
             "  app_version TEXT NOT NULL,\n"
             "  engine_version INTEGER NOT NULL,\n"
             "  generator_version INTEGER NOT NULL,\n"
             "  size_tier TEXT,\n"
             "  patch_count INTEGER NOT NULL,\n"
             "  replicate_policy TEXT,\n"
             "  layout_ref TEXT NOT NULL REFERENCES artifacts(sha256),\n"
             "  device_values_ref TEXT NOT NULL REFERENCES artifacts(sha256),\n"
             "  sheet_image_ref TEXT REFERENCES artifacts(sha256),\n"
             "  layout_hash TEXT NOT NULL,\n"
             "  precondition_model_id INTEGER REFERENCES models(id) ON DELETE SET NULL,\n"
             "  parent_chart_id INTEGER REFERENCES charts(id) ON DELETE SET NULL,\n"
             "  printed_job_id INTEGER REFERENCES jobs(id) ON DELETE SET NULL,\n"
             "  extras_json TEXT,\n"
             "  notes TEXT\n"
             ")",
             "CREATE INDEX charts_by_condition ON charts(condition_id, created_at)",
             "CREATE TABLE measurements (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  chart_id INTEGER NOT NULL REFERENCES charts(id) ON DELETE CASCADE,\n"
             "  condition_hash TEXT NOT NULL,\n"
             "  imported_at REAL NOT NULL,\n"
             "  app_version TEXT NOT NULL,\n"
             "  engine_version INTEGER NOT NULL,\n"
             "  parser_version INTEGER NOT NULL,\n"
             "  source_dialect TEXT NOT NULL,\n"
             "  parser_route TEXT NOT NULL,\n"
             "  raw_text_ref TEXT NOT NULL REFERENCES artifacts(sha256),\n"
             "  raw_sha256 TEXT NOT NULL,\n"
             "  origin_filename TEXT,\n"
             "  instrument TEXT,\n"
             "  m_condition TEXT NOT NULL DEFAULT 'unknown',\n"
             "  illuminant TEXT,\n"
             "  observer TEXT,\n"
             "  has_spectra INTEGER NOT NULL DEFAULT 0,\n"
             "  spectral_start_nm INTEGER,\n"
             "  spectral_increment_nm INTEGER,\n"
             "  spectral_band_count INTEGER,\n"
             "  spectral_scale TEXT,\n"
             "  spectra_ref TEXT REFERENCES artifacts(sha256),\n"
             "  patch_count INTEGER NOT NULL,\n"
             "  replicate_count INTEGER NOT NULL DEFAULT 1,\n"
             "  join_key TEXT,\n"
             "  join_matched INTEGER,\n"
             "  join_unmatched INTEGER,\n"
             "  averaged_lab_ref TEXT REFERENCES artifacts(sha256),\n"
             "  variance_ref TEXT REFERENCES artifacts(sha256),\n"
             "  qa_status TEXT NOT NULL DEFAULT 'unreviewed',\n"
             "  qa_report_ref TEXT REFERENCES artifacts(sha256),\n"
             "  superseded_by INTEGER REFERENCES measurements(id) ON DELETE SET NULL,\n"
             "  extras_json TEXT,\n"
             "  notes TEXT\n"
             ")",
             "CREATE INDEX measurements_by_chart ON measurements(chart_id, imported_at)",
             "CREATE UNIQUE INDEX measurements_by_hash ON measurements(chart_id, raw_sha256)",
             "CREATE TABLE models (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  condition_id INTEGER NOT NULL REFERENCES print_conditions(id) ON DELETE CASCADE,\n"
             "  condition_hash TEXT NOT NULL,\n"
             "  kind TEXT NOT NULL,\n"
             "  created_at REAL NOT NULL,\n"
             "  app_version TEXT NOT NULL,\n"
             "  engine_version INTEGER NOT NULL,\n"
             "  fitter TEXT NOT NULL,\n"
             "  fit_params_ref TEXT NOT NULL REFERENCES artifacts(sha256),\n"
             "  smoothing REAL,\n"
             "  cv_folds INTEGER,\n"
             "  cv_de2000_mean REAL,\n"
             "  cv_de2000_p95 REAL,\n"
             "  cv_de2000_max REAL,\n"
             "  train_de2000_mean REAL,\n"
             "  residual_budget_mean REAL,\n"
             "  residual_budget_max REAL,\n"
             "  internal_grid_dim INTEGER,\n"
             "  internal_grid_ref TEXT REFERENCES artifacts(sha256),\n"
             "  shaper_ref TEXT REFERENCES artifacts(sha256),\n"
             "  b2a_l_curve_ref TEXT REFERENCES artifacts(sha256),\n"
             "  a2b_clut_ref TEXT REFERENCES artifacts(sha256),\n"
             "  gamut_boundary_ref TEXT REFERENCES artifacts(sha256),\n"
             "  input_digest TEXT NOT NULL,\n"
             "  superseded_by INTEGER REFERENCES models(id) ON DELETE SET NULL,\n"
             "  extras_json TEXT,\n"
             "  notes TEXT\n"
             ")",
             "CREATE INDEX models_by_condition ON models(condition_id, created_at)",
             "CREATE TABLE model_measurements (\n"
             "  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,\n"
             "  measurement_id INTEGER NOT NULL REFERENCES measurements(id) ON DELETE CASCADE,\n"
             "  role TEXT NOT NULL,\n"
             "  PRIMARY KEY (model_id, measurement_id)\n"
             ")",
             "CREATE TABLE profiles (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,\n"
             "  condition_hash TEXT NOT NULL,\n"
             "  created_at REAL NOT NULL,\n"
             "  app_version TEXT NOT NULL,\n"
             "  engine_version INTEGER NOT NULL,\n"
             "  display_name TEXT NOT NULL,\n"
             "  icc_version TEXT NOT NULL DEFAULT '2.1',\n"
             "  icc_profile_id TEXT NOT NULL,\n"
             "  file_sha256 TEXT NOT NULL,\n"
             "  byte_count INTEGER NOT NULL,\n"
             "  icc_ref TEXT NOT NULL REFERENCES artifacts(sha256),\n"
             "  file_path TEXT,\n"
             "  installed_at REAL,\n"
             "  intents TEXT NOT NULL,\n"
             "  neutral_policy TEXT NOT NULL,\n"
             "  neutral_pinned INTEGER NOT NULL DEFAULT 0,\n"
             "  neutral_pin_method TEXT,\n"
             "  neutral_pin_blend REAL,\n"
             "  bpc INTEGER NOT NULL DEFAULT 0,\n"
             "  black_point_policy TEXT,\n"
             "  white_point_policy TEXT,\n"
             "  illuminant_set TEXT,\n"
             "  observer TEXT NOT NULL DEFAULT '2',\n"
             "  clut_dim INTEGER NOT NULL DEFAULT 33,\n"
             "  perceptual_source_gamut TEXT,\n"
             "  mode TEXT NOT NULL DEFAULT 'color',\n"
             "  b2a_clut_ref TEXT REFERENCES artifacts(sha256),\n"
             "  verify_measurement_id INTEGER REFERENCES measurements(id) ON DELETE SET NULL,\n"
             "  verify_kl REAL,\n"
             "  verify_kc REAL,\n"
             "  verify_kh REAL,\n"
             "  verify_repeat_baseline REAL,\n"
             "  verify_de2000_mean REAL,\n"
             "  verify_de2000_p95 REAL,\n"
             "  verify_de2000_max REAL,\n"
             "  verify_de_neutral_mean REAL,\n"
             "  verify_de_neutral_max REAL,\n"
             "  verify_de_midchroma_mean REAL,\n"
             "  verify_de_surface_mean REAL,\n"
             "  verify_de_shadow_mean REAL,\n"
             "  superseded_by INTEGER REFERENCES profiles(id) ON DELETE SET NULL,\n"
             "  extras_json TEXT,\n"
             "  notes TEXT\n"
             ")",
             "CREATE INDEX profiles_by_model ON profiles(model_id, created_at)",
             "CREATE INDEX profiles_by_icc_id ON profiles(icc_profile_id)",
             "CREATE TABLE recipes (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  name TEXT NOT NULL,\n"
             "  version INTEGER NOT NULL DEFAULT 1,\n"
             "  created_at REAL NOT NULL,\n"
             "  app_version TEXT NOT NULL,\n"
             "  source TEXT NOT NULL,\n"
             "  trajectory_ref TEXT NOT NULL REFERENCES artifacts(sha256),\n"
             "  curve_ref TEXT REFERENCES artifacts(sha256),\n"
             "  base_white_L REAL,\n"
             "  base_white_a REAL,\n"
             "  base_white_b REAL,\n"
             "  source_measurement_id INTEGER REFERENCES measurements(id) ON DELETE SET NULL,\n"
             "  source_condition_hash TEXT,\n"
             "  source_description TEXT,\n"
             "  feasible_against_model_id INTEGER REFERENCES models(id) ON DELETE SET NULL,\n"
             "  feasibility_ref TEXT REFERENCES artifacts(sha256),\n"
             "  extras_json TEXT,\n"
             "  notes TEXT\n"
             ")",
             "CREATE UNIQUE INDEX recipes_by_name_version ON recipes(name, version)",
             "ALTER TABLE presets ADD COLUMN condition_id INTEGER REFERENCES print_conditions(id)",
             "ALTER TABLE presets ADD COLUMN profile_id INTEGER REFERENCES profiles(id)",
             "ALTER TABLE presets ADD COLUMN profile_icc_id TEXT",
             "ALTER TABLE jobs ADD COLUMN chart_id INTEGER REFERENCES charts(id)",
             "ALTER TABLE jobs ADD COLUMN condition_hash TEXT",
         }},
        {7,
         {
             "CREATE TABLE validations (\n"
             "  id INTEGER PRIMARY KEY,\n"
             "  profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,\n"
             "  chart_id INTEGER REFERENCES charts(id) ON DELETE SET NULL,\n"
             "  measurement_id INTEGER REFERENCES measurements(id) ON DELETE SET NULL,\n"
             "  created_at REAL NOT NULL,\n"
             "  app_version TEXT NOT NULL,\n"
             "  engine_version INTEGER NOT NULL,\n"
             "  chart_identifier TEXT NOT NULL,\n"
             "  chart_descriptor_ref TEXT REFERENCES artifacts(sha256),\n"
             "  m_condition TEXT,\n"
             "  illuminant TEXT,\n"
             "  observer TEXT,\n"
             "  predictor_route TEXT NOT NULL,\n"
             "  frame TEXT NOT NULL,\n"
             "  preset_name TEXT NOT NULL,\n"
             "  preset_average REAL NOT NULL,\n"
             "  preset_p95 REAL NOT NULL,\n"
             "  preset_max REAL NOT NULL,\n"
             "  verdict TEXT NOT NULL,\n"
             "  de2000_mean REAL NOT NULL,\n"
             "  de2000_median REAL NOT NULL,\n"
             "  de2000_p95 REAL NOT NULL,\n"
             "  de2000_max REAL NOT NULL,\n"
             "  white_dl REAL,\n"
             "  white_de REAL,\n"
             "  black_dl REAL,\n"
             "  black_de REAL,\n"
             "  neutral_cast_max REAL,\n"
             "  neutral_cast_degrees REAL,\n"
             "  repeat_floor_mean REAL,\n"
             "  repeat_floor_max REAL,\n"
             "  report_ref TEXT NOT NULL REFERENCES artifacts(sha256),\n"
             "  residuals_ref TEXT REFERENCES artifacts(sha256),\n"
             "  extras_json TEXT,\n"
             "  notes TEXT\n"
             ")",
             "CREATE INDEX validations_by_profile ON validations(profile_id, created_at)",
         }},
        {8,
         {
             "ALTER TABLE jobs ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0",
             "ALTER TABLE jobs ADD COLUMN color_label INTEGER NOT NULL DEFAULT 0",
         }},
        {9, {"ALTER TABLE job_images ADD COLUMN placement BLOB"}},
    };
    // The list is built once and lives until the program ends, so callers may keep the reference
    // and iterate over it without copying.
    return list;
}

}  // namespace palomir
