ALTER TABLE organization ADD COLUMN features TEXT;
