CREATE INDEX favorites_projectCode_userID ON favorites (projectCode, userID);
CREATE INDEX favorites_parentID ON favorites (parentID);
CREATE INDEX favorites_userID ON favorites (userID);
