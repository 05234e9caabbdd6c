-- A path relative to the parent of the projects' configuration.
ALTER TABLE project ADD COLUMN organisationDataRoot TEXT NOT NULL DEFAULT '';
