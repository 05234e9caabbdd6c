CREATE TABLE tmp_table0 AS SELECT * FROM favorites;
DROP TABLE favorites;
CREATE TABLE favorites (id INTEGER PRIMARY KEY, projectCode TEXT NOT NULL, userID INTEGER NOT NULL, isPublic BOOLEAN NOT NULL DEFAULT 0, isGroup BOOLEAN NOT NULL DEFAULT 0, parentID INTEGER NOT NULL, name TEXT NOT NULL, ordering REAL NOT NULL, data BLOB NOT NULL, shareHash TEXT, UNIQUE (shareHash), FOREIGN KEY(userID) REFERENCES user(id));
INSERT INTO favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data, shareHash)
  SELECT id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data, NULL FROM tmp_table0;
DROP TABLE tmp_table0;
