namespace vantiro_app {}
