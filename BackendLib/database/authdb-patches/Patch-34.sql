-- The rows that refer to users are without their user between the drop and the copy back.
PRAGMA defer_foreign_keys = ON;
CREATE TABLE tmp_table0 AS SELECT * FROM user;
DROP TABLE user;
CREATE TABLE user (id INTEGER PRIMARY KEY, organizationID INTEGER NOT NULL, login TEXT COLLATE NOCASE, passHash TEXT DEFAULT NULL, passSalt TEXT DEFAULT NULL, passReset TEXT DEFAULT NULL, active BOOLEAN DEFAULT 1, isAdmin BOOLEAN DEFAULT 0, name TEXT COLLATE NOCASE NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', extraCode TEXT DEFAULT NULL, isDesigner BOOLEAN NOT NULL DEFAULT 0, externalLogin TEXT DEFAULT NULL, mayPublishFavorites BOOLEAN NOT NULL DEFAULT 0, verificationMethod TEXT NOT NULL DEFAULT ('grace-init:' || date('now')), UNIQUE (organizationID, login), UNIQUE (organizationID, externalLogin), FOREIGN KEY (organizationID) REFERENCES organization(id));
INSERT INTO user (id, organizationID, login, passHash, passSalt, passReset, active, isAdmin, name, email, extraCode, isDesigner, externalLogin, mayPublishFavorites, verificationMethod)
  SELECT id, organizationID, login, passHash, passSalt, passReset, active, isAdmin, name, email, extraCode, isDesigner, externalLogin, mayPublishFavorites, '' FROM tmp_table0;
DROP TABLE tmp_table0;
ALTER TABLE organization ADD COLUMN extraSettings TEXT NOT NULL DEFAULT '{}';
