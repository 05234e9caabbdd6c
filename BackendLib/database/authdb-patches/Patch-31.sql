DELETE FROM project_user_access WHERE projectID IN (SELECT id FROM project WHERE config = '<scandisk>');
DELETE FROM project_organization_access WHERE projectID IN (SELECT id FROM project WHERE config = '<scandisk>');
DELETE FROM project WHERE config = '<scandisk>';
