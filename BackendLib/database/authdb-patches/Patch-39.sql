-- Process id and address of a favourite's entry in the idea-collection product.
ALTER TABLE favorites ADD COLUMN vxProcessId INTEGER DEFAULT null;
ALTER TABLE favorites ADD COLUMN vxUrl TEXT DEFAULT null;
