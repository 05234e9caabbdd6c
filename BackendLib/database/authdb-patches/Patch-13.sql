ALTER TABLE project_organisation_access ADD COLUMN lockUserAccess BOOLEAN DEFAULT 0;
