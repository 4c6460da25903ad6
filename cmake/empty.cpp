// Placeholder translation unit for a module folder that has no code yet.
