#pragma once
// The 2D domains, as geometry control and the folders above it name them. The record itself
// lives in gis_objects, the lowest folder whose readers place objects on a domain's cells.

#include "gis_objects/domain_2d.h"

namespace kivran::geometry_control {

using gis_objects::kDomainPadding;
using gis_objects::kDomainPi;
using gis_objects::kNoCoordinate;
using gis_objects::kNullZ;
using gis_objects::kNullZThreshold;
using gis_objects::DomainField;
using enum gis_objects::DomainField;
using gis_objects::BoundaryDimensions;
using gis_objects::Domain2D;
using gis_objects::OutsideCellReport;
using gis_objects::DomainSelectionSettings;
using gis_objects::Domains2D;
using gis_objects::domains_2d;
using gis_objects::domain_2d;
using gis_objects::kdinit_2d_domain;
using gis_objects::check_cell_in_domain;
using gis_objects::combine_z_value;
using gis_objects::GeometryCommandState;
using gis_objects::geometry_command_state;

}  // namespace kivran::geometry_control
