ALTER TABLE project_organisation_access ADD COLUMN hasDesigner BOOLEAN DEFAULT 0;
