-- Server-wide rows: entityID may be NULL and refers to nothing.
CREATE TABLE persistent_table_server (entityID INTEGER, attributeName TEXT NOT NULL, attributeValue TEXT, recordID INTEGER NOT NULL, tableName TEXT NOT NULL, UNIQUE (tableName, entityID, recordID, attributeName));
