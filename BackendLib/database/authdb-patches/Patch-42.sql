CREATE INDEX favorites_projectCode ON favorites (projectCode);
CREATE INDEX favorites_parentID ON favorites (parentID);
CREATE INDEX favorites_userID ON favorites (userID);
