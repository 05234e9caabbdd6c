-- hasDesigner stays, no longer used.
ALTER TABLE project_organisation_access ADD COLUMN mayDownload BOOLEAN NOT NULL DEFAULT 0;
UPDATE project_organisation_access SET mayDownload = hasDesigner;
UPDATE project_organisation_access SET hasDesigner = 0;
