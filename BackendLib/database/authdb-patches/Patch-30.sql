UPDATE project SET organizationDataRoot = replace(organizationDataRoot, '\', '/');
UPDATE project SET organizationDataRoot = organizationDataRoot || '/$<OrganizationCode>' WHERE organizationDataRoot <> '';
UPDATE project SET organizationDataRoot = replace(organizationDataRoot, '//', '/');
