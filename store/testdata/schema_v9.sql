-- The shared store's schema at version 9, written out table by table as the store
-- documents it (columns in their final order, indexes by name). The tests build a
-- reference database from this file with the sqlite3 tool and compare it with a store
-- migrated from nothing.
CREATE TABLE jobs (
  id INTEGER PRIMARY KEY,
  created_at REAL NOT NULL,
  source_app TEXT NOT NULL,
  job_name TEXT,
  client_id INTEGER REFERENCES clients(id) ON DELETE SET NULL,
  notes TEXT,
  status TEXT NOT NULL DEFAULT 'draft',
  queue_order INTEGER,
  paper_size TEXT,
  media_name TEXT,
  quality TEXT,
  profile TEXT,
  intent TEXT,
  vendor_blob BLOB,
  blob_verified_at REAL,
  failed_reason TEXT,
  sheet_thumbnail BLOB,
  qtr_curve TEXT,
  chart_id INTEGER REFERENCES charts(id),
  condition_hash TEXT,
  is_favorite INTEGER NOT NULL DEFAULT 0,
  color_label INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX jobs_by_status ON jobs(status, queue_order);
CREATE INDEX jobs_by_created ON jobs(created_at);
CREATE INDEX jobs_by_client ON jobs(client_id);
CREATE INDEX jobs_by_paper ON jobs(paper_size);

CREATE TABLE job_images (
  id INTEGER PRIMARY KEY,
  job_id INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  file_path TEXT NOT NULL,
  content_hash TEXT,
  w REAL,
  h REAL,
  x REAL,
  y REAL,
  margin_top REAL NOT NULL DEFAULT 0,
  margin_right REAL NOT NULL DEFAULT 0,
  margin_bottom REAL NOT NULL DEFAULT 0,
  margin_left REAL NOT NULL DEFAULT 0,
  scale REAL,
  mark_style TEXT NOT NULL DEFAULT 'none',
  thumbnail BLOB,
  placement BLOB
);
CREATE INDEX job_images_by_job ON job_images(job_id);
CREATE INDEX job_images_by_hash ON job_images(content_hash);

CREATE TABLE clients (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  contact TEXT,
  notes TEXT,
  first_name TEXT,
  last_name TEXT,
  business TEXT,
  email TEXT,
  phone TEXT,
  address TEXT
);

CREATE TABLE presets (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  paper_size TEXT,
  media_name TEXT,
  quality TEXT,
  profile TEXT,
  intent TEXT,
  vendor_blob BLOB,
  condition_id INTEGER REFERENCES print_conditions(id),
  profile_id INTEGER REFERENCES profiles(id),
  profile_icc_id TEXT
);

CREATE TABLE artifacts (
  sha256 TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  media_type TEXT NOT NULL,
  byte_count INTEGER NOT NULL,
  compression TEXT NOT NULL DEFAULT 'none',
  bytes BLOB NOT NULL,
  created_at REAL NOT NULL,
  origin_path TEXT,
  ref_count INTEGER NOT NULL DEFAULT 0,
  note TEXT
);
CREATE INDEX artifacts_by_kind ON artifacts(kind, created_at);

CREATE TABLE print_conditions (
  id INTEGER PRIMARY KEY,
  identity_hash TEXT NOT NULL UNIQUE,
  created_at REAL NOT NULL,
  source_app TEXT NOT NULL,
  display_name TEXT NOT NULL,
  printer_model TEXT NOT NULL,
  printer_queue TEXT,
  driver_name TEXT,
  driver_version TEXT NOT NULL,
  media_name TEXT NOT NULL,
  media_display TEXT,
  quality TEXT NOT NULL,
  resolution TEXT,
  ink_set TEXT,
  color_mode TEXT,
  custom_media_ref TEXT,
  custom_media_artifact TEXT REFERENCES artifacts(sha256),
  identity_source TEXT NOT NULL DEFAULT 'user',
  vendor_blob BLOB,
  os_version TEXT,
  qualified_at REAL,
  qualification_ref TEXT REFERENCES artifacts(sha256),
  retired_at REAL,
  merged_into INTEGER REFERENCES print_conditions(id),
  extras_json TEXT,
  notes TEXT
);

CREATE TABLE charts (
  id INTEGER PRIMARY KEY,
  condition_id INTEGER NOT NULL REFERENCES print_conditions(id) ON DELETE CASCADE,
  condition_hash TEXT NOT NULL,
  kind TEXT NOT NULL,
  mode TEXT NOT NULL DEFAULT 'color',
  created_at REAL NOT NULL,
  app_version TEXT NOT NULL,
  engine_version INTEGER NOT NULL,
  generator_version INTEGER NOT NULL,
  size_tier TEXT,
  patch_count INTEGER NOT NULL,
  replicate_policy TEXT,
  layout_ref TEXT NOT NULL REFERENCES artifacts(sha256),
  device_values_ref TEXT NOT NULL REFERENCES artifacts(sha256),
  sheet_image_ref TEXT REFERENCES artifacts(sha256),
  layout_hash TEXT NOT NULL,
  precondition_model_id INTEGER REFERENCES models(id) ON DELETE SET NULL,
  parent_chart_id INTEGER REFERENCES charts(id) ON DELETE SET NULL,
  printed_job_id INTEGER REFERENCES jobs(id) ON DELETE SET NULL,
  extras_json TEXT,
  notes TEXT
);
CREATE INDEX charts_by_condition ON charts(condition_id, created_at);

CREATE TABLE measurements (
  id INTEGER PRIMARY KEY,
  chart_id INTEGER NOT NULL REFERENCES charts(id) ON DELETE CASCADE,
  condition_hash TEXT NOT NULL,
  imported_at REAL NOT NULL,
  app_version TEXT NOT NULL,
  engine_version INTEGER NOT NULL,
  parser_version INTEGER NOT NULL,
  source_dialect TEXT NOT NULL,
  parser_route TEXT NOT NULL,
  raw_text_ref TEXT NOT NULL REFERENCES artifacts(sha256),
  raw_sha256 TEXT NOT NULL,
  origin_filename TEXT,
  instrument TEXT,
  m_condition TEXT NOT NULL DEFAULT 'unknown',
  illuminant TEXT,
  observer TEXT,
  has_spectra INTEGER NOT NULL DEFAULT 0,
  spectral_start_nm INTEGER,
  spectral_increment_nm INTEGER,
  spectral_band_count INTEGER,
  spectral_scale TEXT,
  spectra_ref TEXT REFERENCES artifacts(sha256),
  patch_count INTEGER NOT NULL,
  replicate_count INTEGER NOT NULL DEFAULT 1,
  join_key TEXT,
  join_matched INTEGER,
  join_unmatched INTEGER,
  averaged_lab_ref TEXT REFERENCES artifacts(sha256),
  variance_ref TEXT REFERENCES artifacts(sha256),
  qa_status TEXT NOT NULL DEFAULT 'unreviewed',
  qa_report_ref TEXT REFERENCES artifacts(sha256),
  superseded_by INTEGER REFERENCES measurements(id) ON DELETE SET NULL,
  extras_json TEXT,
  notes TEXT
);
CREATE INDEX measurements_by_chart ON measurements(chart_id, imported_at);
CREATE UNIQUE INDEX measurements_by_hash ON measurements(chart_id, raw_sha256);

CREATE TABLE models (
  id INTEGER PRIMARY KEY,
  condition_id INTEGER NOT NULL REFERENCES print_conditions(id) ON DELETE CASCADE,
  condition_hash TEXT NOT NULL,
  kind TEXT NOT NULL,
  created_at REAL NOT NULL,
  app_version TEXT NOT NULL,
  engine_version INTEGER NOT NULL,
  fitter TEXT NOT NULL,
  fit_params_ref TEXT NOT NULL REFERENCES artifacts(sha256),
  smoothing REAL,
  cv_folds INTEGER,
  cv_de2000_mean REAL,
  cv_de2000_p95 REAL,
  cv_de2000_max REAL,
  train_de2000_mean REAL,
  residual_budget_mean REAL,
  residual_budget_max REAL,
  internal_grid_dim INTEGER,
  internal_grid_ref TEXT REFERENCES artifacts(sha256),
  shaper_ref TEXT REFERENCES artifacts(sha256),
  b2a_l_curve_ref TEXT REFERENCES artifacts(sha256),
  a2b_clut_ref TEXT REFERENCES artifacts(sha256),
  gamut_boundary_ref TEXT REFERENCES artifacts(sha256),
  input_digest TEXT NOT NULL,
  superseded_by INTEGER REFERENCES models(id) ON DELETE SET NULL,
  extras_json TEXT,
  notes TEXT
);
CREATE INDEX models_by_condition ON models(condition_id, created_at);

CREATE TABLE model_measurements (
  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,
  measurement_id INTEGER NOT NULL REFERENCES measurements(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  PRIMARY KEY (model_id, measurement_id)
);

CREATE TABLE profiles (
  id INTEGER PRIMARY KEY,
  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,
  condition_hash TEXT NOT NULL,
  created_at REAL NOT NULL,
  app_version TEXT NOT NULL,
  engine_version INTEGER NOT NULL,
  display_name TEXT NOT NULL,
  icc_version TEXT NOT NULL DEFAULT '2.1',
  icc_profile_id TEXT NOT NULL,
  file_sha256 TEXT NOT NULL,
  byte_count INTEGER NOT NULL,
  icc_ref TEXT NOT NULL REFERENCES artifacts(sha256),
  file_path TEXT,
  installed_at REAL,
  intents TEXT NOT NULL,
  neutral_policy TEXT NOT NULL,
  neutral_pinned INTEGER NOT NULL DEFAULT 0,
  neutral_pin_method TEXT,
  neutral_pin_blend REAL,
  bpc INTEGER NOT NULL DEFAULT 0,
  black_point_policy TEXT,
  white_point_policy TEXT,
  illuminant_set TEXT,
  observer TEXT NOT NULL DEFAULT '2',
  clut_dim INTEGER NOT NULL DEFAULT 33,
  perceptual_source_gamut TEXT,
  mode TEXT NOT NULL DEFAULT 'color',
  b2a_clut_ref TEXT REFERENCES artifacts(sha256),
  verify_measurement_id INTEGER REFERENCES measurements(id) ON DELETE SET NULL,
  verify_kl REAL,
  verify_kc REAL,
  verify_kh REAL,
  verify_repeat_baseline REAL,
  verify_de2000_mean REAL,
  verify_de2000_p95 REAL,
  verify_de2000_max REAL,
  verify_de_neutral_mean REAL,
  verify_de_neutral_max REAL,
  verify_de_midchroma_mean REAL,
  verify_de_surface_mean REAL,
  verify_de_shadow_mean REAL,
  superseded_by INTEGER REFERENCES profiles(id) ON DELETE SET NULL,
  extras_json TEXT,
  notes TEXT
);
CREATE INDEX profiles_by_model ON profiles(model_id, created_at);
CREATE INDEX profiles_by_icc_id ON profiles(icc_profile_id);

CREATE TABLE recipes (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  created_at REAL NOT NULL,
  app_version TEXT NOT NULL,
  source TEXT NOT NULL,
  trajectory_ref TEXT NOT NULL REFERENCES artifacts(sha256),
  curve_ref TEXT REFERENCES artifacts(sha256),
  base_white_L REAL,
  base_white_a REAL,
  base_white_b REAL,
  source_measurement_id INTEGER REFERENCES measurements(id) ON DELETE SET NULL,
  source_condition_hash TEXT,
  source_description TEXT,
  feasible_against_model_id INTEGER REFERENCES models(id) ON DELETE SET NULL,
  feasibility_ref TEXT REFERENCES artifacts(sha256),
  extras_json TEXT,
  notes TEXT
);
CREATE UNIQUE INDEX recipes_by_name_version ON recipes(name, version);

CREATE TABLE validations (
  id INTEGER PRIMARY KEY,
  profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
  chart_id INTEGER REFERENCES charts(id) ON DELETE SET NULL,
  measurement_id INTEGER REFERENCES measurements(id) ON DELETE SET NULL,
  created_at REAL NOT NULL,
  app_version TEXT NOT NULL,
  engine_version INTEGER NOT NULL,
  chart_identifier TEXT NOT NULL,
  chart_descriptor_ref TEXT REFERENCES artifacts(sha256),
  m_condition TEXT,
  illuminant TEXT,
  observer TEXT,
  predictor_route TEXT NOT NULL,
  frame TEXT NOT NULL,
  preset_name TEXT NOT NULL,
  preset_average REAL NOT NULL,
  preset_p95 REAL NOT NULL,
  preset_max REAL NOT NULL,
  verdict TEXT NOT NULL,
  de2000_mean REAL NOT NULL,
  de2000_median REAL NOT NULL,
  de2000_p95 REAL NOT NULL,
  de2000_max REAL NOT NULL,
  white_dl REAL,
  white_de REAL,
  black_dl REAL,
  black_de REAL,
  neutral_cast_max REAL,
  neutral_cast_degrees REAL,
  repeat_floor_mean REAL,
  repeat_floor_max REAL,
  report_ref TEXT NOT NULL REFERENCES artifacts(sha256),
  residuals_ref TEXT REFERENCES artifacts(sha256),
  extras_json TEXT,
  notes TEXT
);
CREATE INDEX validations_by_profile ON validations(profile_id, created_at);
