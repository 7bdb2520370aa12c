"""The measures of a MusicXML part with the divisions and time signature in force in each."""


def measures_in_force(part, divisions=None, beats=None, beat_type=None):
    """(index, measure, divisions, beats, beat_type) for every measure of an ElementTree part, counting
    from 0; a measure's attributes change the values from it on, the arguments stand before the first."""
    for index, measure in enumerate(part.findall("measure")):
        attributes = measure.find("attributes")
        if attributes is not None:
            if attributes.find("divisions") is not None:
                divisions = int(attributes.find("divisions").text)
            if attributes.find("time") is not None:
                beats = int(attributes.find("time/beats").text)
                beat_type = int(attributes.find("time/beat-type").text)
        yield index, measure, divisions, beats, beat_type
