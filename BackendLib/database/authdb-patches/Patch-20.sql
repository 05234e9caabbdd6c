ALTER TABLE persistent_table_user ADD COLUMN tableName TEXT;
ALTER TABLE persistent_table_organization ADD COLUMN tableName TEXT;
