-- The rows that refer to users are without their user between the drop and the copy back.
PRAGMA defer_foreign_keys = ON;
CREATE TABLE tmp_table0 AS SELECT * FROM "user";
DROP TABLE "user";
CREATE TABLE "user" (id INTEGER, organizationID INTEGER NOT NULL, login TEXT COLLATE NOCASE, passHash TEXT DEFAULT NULL, passSalt TEXT DEFAULT NULL, passReset TEXT DEFAULT NULL, active BOOLEAN DEFAULT 1, isAdmin BOOLEAN DEFAULT 0, name TEXT NOT NULL DEFAULT '' COLLATE NOCASE, email TEXT NOT NULL DEFAULT '', extraCode TEXT DEFAULT NULL, isDesigner BOOLEAN NOT NULL DEFAULT 0, externalLogin TEXT DEFAULT NULL, mayPublishFavorites BOOLEAN NOT NULL DEFAULT 0, verificationMethod TEXT NOT NULL DEFAULT ('grace-init:'||date('now')), acceptedConsent TEXT, passExpirationDate DATETIME DEFAULT null, uuid GUID NOT NULL DEFAULT (hex(randomblob(16))), UNIQUE(organizationID,externalLogin), UNIQUE(organizationID,login), UNIQUE(uuid), FOREIGN KEY(organizationID) REFERENCES organization(id), PRIMARY KEY(id));
INSERT INTO "user" (id, organizationID, login, passHash, passSalt, passReset, active, isAdmin, name, email, extraCode, isDesigner, externalLogin, mayPublishFavorites, verificationMethod, acceptedConsent, passExpirationDate, uuid)
  SELECT id, organizationID, login, passHash, passSalt, passReset, active, isAdmin, name, email, extraCode, isDesigner, externalLogin, mayPublishFavorites, verificationMethod, acceptedConsent, passExpirationDate, hex(randomblob(16)) FROM tmp_table0;
DROP TABLE tmp_table0;
