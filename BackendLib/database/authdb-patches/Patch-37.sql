-- Attribute names that differ only in letter case collapse to one row.
CREATE TABLE tmp_table0 AS SELECT * FROM persistent_table_user;
DROP TABLE persistent_table_user;
CREATE TABLE persistent_table_user (entityID INTEGER NOT NULL, attributeName TEXT NOT NULL COLLATE NOCASE, attributeValue TEXT, recordID INTEGER NOT NULL, tableName TEXT NOT NULL, UNIQUE (tableName, entityID, recordID, attributeName), FOREIGN KEY(entityID) REFERENCES user(id));
INSERT INTO persistent_table_user (entityID, attributeName, attributeValue, recordID, tableName)
  SELECT entityID, attributeName, attributeValue, recordID, tableName FROM tmp_table0 GROUP BY tableName, entityID, recordID, attributeName COLLATE NOCASE;
DROP TABLE tmp_table0;
CREATE TABLE tmp_table1 AS SELECT * FROM persistent_table_organization;
DROP TABLE persistent_table_organization;
CREATE TABLE persistent_table_organization (entityID INTEGER NOT NULL, attributeName TEXT NOT NULL COLLATE NOCASE, attributeValue TEXT, recordID INTEGER NOT NULL, tableName TEXT NOT NULL, UNIQUE (tableName, entityID, recordID, attributeName), FOREIGN KEY(entityID) REFERENCES organization(id));
INSERT INTO persistent_table_organization (entityID, attributeName, attributeValue, recordID, tableName)
  SELECT entityID, attributeName, attributeValue, recordID, tableName FROM tmp_table1 GROUP BY tableName, entityID, recordID, attributeName COLLATE NOCASE;
DROP TABLE tmp_table1;
CREATE TABLE tmp_table2 AS SELECT * FROM persistent_table_server;
DROP TABLE persistent_table_server;
CREATE TABLE persistent_table_server (entityID INTEGER, attributeName TEXT NOT NULL COLLATE NOCASE, attributeValue TEXT, recordID INTEGER NOT NULL, tableName TEXT NOT NULL, UNIQUE (tableName, entityID, recordID, attributeName));
INSERT INTO persistent_table_server (entityID, attributeName, attributeValue, recordID, tableName)
  SELECT entityID, attributeName, attributeValue, recordID, tableName FROM tmp_table2 GROUP BY tableName, entityID, recordID, attributeName COLLATE NOCASE;
DROP TABLE tmp_table2;
