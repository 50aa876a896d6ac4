namespace vantiro_model {}
