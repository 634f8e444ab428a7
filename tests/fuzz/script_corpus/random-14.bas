Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = &hFF
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(2) As Integer
Dim gsa(3) As Sprite
Const Limit = 6
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  If False Then
    gsp.Group = Abs(&hDF)
    gd = Sin(Abs(gi))
  ElseIf Floor(59.5) < (Abs(gi) * Len(gs)) Then
  Else
  End If
End Sub
Sub Surface1_NextFrame()
  While False
    ga(Len(Mid(gs & gs, 1 + Abs(Len(gs) Mod 4)))) = Surface1.ScrollX
    Exit While
  Wend
  Print gs & Str(RGB(3 And 255, 0, 0))
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  gs = Str(RGB((Len(gs) Mod Floor(gd)) And 255, 0, 0))
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
