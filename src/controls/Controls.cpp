namespace vantiro_controls {}
