ALTER TABLE project ADD COLUMN ordering REAL;
